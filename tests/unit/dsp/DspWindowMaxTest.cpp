// The window maximum against the plain one (the largest of the last `span` values, zeros before
// the first): every span from 1 up, values pushed one at a time and in chunks, restarts.

#include "dsp/OvWindowMax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{

/** The largest of x[i - span + 1 .. i], with zeros before x[from]. */
double plainMax (const std::vector<double>& x, int from, int i, int span)
{
    double m = 0.0;
    for (int j = std::max (from, i - span + 1); j <= i; ++j)
        m = std::max (m, x[(size_t) j]);
    return m;
}

std::vector<double> levels (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (i / 50) % 4 == 0 ? 0.5 : u (rng) * u (rng); // runs of one value among noise
    return x;
}

} // namespace

TEST (DspWindowMax, PushGivesTheLargestOfTheLastSpan)
{
    const int n = 3000;
    ov::WindowMax w;
    w.allocate (600);
    for (const int span : { 1, 2, 3, 17, 96, 240, 600 })
    {
        const auto x = levels (n, (unsigned) span);
        w.restart (span);
        size_t differing = 0;
        int from = 0;
        for (int i = 0; i < n; ++i)
        {
            if (i == n / 2)
            {
                w.restart (span);
                from = i;
            }
            differing += w.push (x[(size_t) i]) != plainMax (x, from, i, span) ? 1u : 0u;
            differing += w.largest() != plainMax (x, from, i, span) ? 1u : 0u;
        }
        EXPECT_EQ (differing, 0u) << "span " << span;
    }
}

TEST (DspWindowMax, PushAllInChunksGivesTheSame)
{
    const int n = 5000;
    const auto x = levels (n, 9);
    ov::WindowMax w;
    w.allocate (300);
    w.restart (241);
    std::vector<double> out ((size_t) n);
    const int chunks[] = { 1, 64, 5, 128, 240, 241, 300 };
    for (int at = 0, k = 0; at < n; ++k)
    {
        const int len = std::min (chunks[k % 7], n - at);
        w.pushAll (x.data() + at, out.data() + at, len);
        at += len;
    }
    size_t differing = 0;
    for (int i = 0; i < n; ++i)
        differing += out[(size_t) i] != plainMax (x, 0, i, 241) ? 1u : 0u;
    EXPECT_EQ (differing, 0u);
}
