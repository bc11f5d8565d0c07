// The detector's block form gives the queue's values: the largest of the last W + 1 levels, for
// short and long windows, chunks of every size, runs of equal values and a fresh start.

#include "dynamics/GateSlideMax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

/** Levels as a key gives them: decaying noise hits, held stretches of one value, and silence. */
std::vector<double> levels (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const int phase = i % 3000;
        if (phase < 400)
            x[(size_t) i] = 0.0;
        else if (phase < 700)
            x[(size_t) i] = 0.25;
        else
            x[(size_t) i] = std::abs (u (rng) - 0.5) * std::exp (-(double) (phase - 700) / 500.0);
    }
    return x;
}

} // namespace

TEST (GateSlideMax, BlocksGiveTheQueuesValues)
{
    const int n = 20000, half = n / 2;
    const int chunks[] = { 1, 7, 64, 128, 333 };
    for (const int W : { 1, 2, 5, 239, 240, 4094 })
    {
        const auto x = levels (n, (unsigned) W);
        gate::SlideMax queue, blocks;
        std::vector<double> out ((size_t) n);
        int k = 0;
        for (int at = 0; at < n;)
        {
            if (at == half)
                blocks.clear(); // a fresh start halfway
            const int len = std::min (chunks[k++ % 5], (at < half ? half : n) - at);
            blocks.pushAll (x.data() + at, out.data() + at, len, W);
            at += len;
        }
        size_t differing = 0;
        double largest = 0.0;
        for (int i = 0; i < n; ++i)
        {
            if (i == half)
                queue.clear();
            const double want = queue.push (x[(size_t) i], W);
            differing += out[(size_t) i] != want ? 1u : 0u;
            largest = std::max (largest, want);
        }
        EXPECT_EQ (differing, 0u) << "W " << W;
        EXPECT_GT (largest, 0.2);
    }
}
