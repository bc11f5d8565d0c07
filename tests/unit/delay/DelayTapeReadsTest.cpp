// The tape's saturation curve and its block of head reads against plain one-value code: the
// curve the same bits at every width, the block within 2e-13 at every length, and tanh itself to
// within 2e-11 up to |x| = 3 (2e-8 past it).

#include "space/DelayTapeReads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
/** The line d samples back from slot w (held to [2, top]), four-point Hermite between samples,
    as a plain reading of one line. */
double plainRead (const std::vector<float>& line, int mask, int w, double d, double top)
{
    d = d >= 2.0 ? std::min (d, top) : 2.0;
    const int i = (int) std::floor (d);
    const double f = d - i;
    const auto at = [&] (int k) { return (double) line[(size_t) ((w - k) & mask)]; };
    const double ym = at (i - 1), y0 = at (i), y1 = at (i + 1), y2 = at (i + 2);
    if (f == 0.0)
        return y0;
    const double c1 = 0.5 * (y1 - ym);
    const double c2 = ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const double c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
}

// Four-wide values stay inside this file.
#pragma GCC diagnostic ignored "-Wpsabi"

template <typename V>
V filled (double x)
{
    V v {};
    for (size_t l = 0; l < sizeof (V) / sizeof (double); ++l)
        v[l] = x;
    return v;
}

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }
} // namespace

TEST (DelayTapeReads, TanhIsTanhAndTheSameAtEveryWidth)
{
    std::vector<double> xs { 0.0, -0.0, 1e-300, -1e-300, 1e-8, 0.3, -0.3, 1.0, -1.0, 5.0, 19.0, 39.9, 40.0, -40.0, 1e3, -1e300 };
    for (int k = -4000; k <= 4000; ++k)
        xs.push_back (k * 0.003);
    for (double x : xs)
    {
        SCOPED_TRACE (x);
        const double t = delay::tapeTanh (x);
        // Closest where the tape's repeats drive it (|x| up to 2.25), the rational form's range.
        EXPECT_NEAR (t, std::tanh (x), std::abs (x) <= delay::tanhNearTop ? 2e-11 : 2e-8);
        EXPECT_LE (std::abs (t), 1.0);
        EXPECT_EQ (delay::tapeTanh (-x), -t);
        const ov::Pair two = delay::tapeTanh (filled<ov::Pair> (x));
        const delay::Quad four = delay::tapeTanh (filled<delay::Quad> (x));
        for (int l = 0; l < 2; ++l)
            EXPECT_TRUE (sameBits (two[l], t));
        for (int l = 0; l < 4; ++l)
            EXPECT_TRUE (sameBits (four[l], t));
    }
    EXPECT_TRUE (std::isnan (delay::tapeTanh (std::numeric_limits<double>::quiet_NaN())));
}

TEST (DelayTapeReads, BlockReadsMatchPlainReadsAtEveryLength)
{
    constexpr int size = 4096, mask = size - 1, copied = 3;
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> level (-1.5, 1.5);
    std::vector<float> left (size + copied), right (size + copied);
    for (int i = 0; i < size; ++i)
    {
        left[(size_t) i] = (float) level (rng);
        right[(size_t) i] = (float) level (rng);
    }
    for (int k = 0; k < copied; ++k)
    {
        left[(size_t) (size + k)] = left[(size_t) k];
        right[(size_t) (size + k)] = right[(size_t) k];
    }
    const double top = size - 8;

    // Places whole and between samples, at the ends of the range and past them, not a number;
    // the write slot near the line's start, so that reads wrap round its end.
    std::uniform_real_distribution<double> place (2.0, top);
    const double special[] = { 2.0, 1.0, -5.0, top, top + 100.0, 137.0, 137.25, std::numeric_limits<double>::quiet_NaN() };
    for (int w : { 0, 1, 5, 700, size - 3 })
        for (int m : { 0, 1, 2, 3, 5, 8, 17, 25, 63, 64 })
        {
            SCOPED_TRACE ("w " + std::to_string (w) + ", m " + std::to_string (m));
            ov::Pair places[64], out[64];
            double gains[64];
            for (int i = 0; i < m; ++i)
            {
                const double a = i % 3 == 0 ? special[(size_t) (i / 3) % std::size (special)] : place (rng);
                places[i] = ov::Pair { a, i % 2 == 0 ? std::round (place (rng)) : place (rng) };
                gains[i] = i % 4 == 0 ? 1.0 : 0.25 + 0.1 * i;
            }
            // The block may fuse products into sums where the plain code rounds each. Line values
            // below 1.5 keep the Hermite's steps below 16, so each of its ten or so roundings moves y
            // by at most 2^-49; times the gain and 1.2 (under 8), tanh's slope (at most 1) and 1 / 1.2,
            // and the curve's own steps near 1: under 2e-13, far below a float step of the line.
            delay::readAndSaturate ({ left.data(), right.data(), w, mask, top }, places, gains, out, m);
            for (int i = 0; i < m; ++i)
                for (int s = 0; s < 2; ++s)
                {
                    const double y = plainRead (s == 0 ? left : right, mask, w + i, places[i][s], top);
                    const double want = delay::tapeTanh (1.2 * (y * gains[i])) * 0.8333333333333334;
                    ASSERT_NEAR (out[i][s], want, 2e-13) << "sample " << i << ", side " << s;
                }
        }
}
