// The two-channel block form of the extra doubling against the one-channel unit it stands in
// for, sample for sample, with a stage that has memory, on odd block sizes and across a reset;
// and the lane-by-lane exponential against std::exp.

#include "dsp/OvExp.h"
#include "dsp/OvOversamplerMore.h"
#include "dsp/OvOversamplerMorePair.h"

#include "dsp/OvVectorAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
/** A shaper with memory, one per channel. */
struct Shaper
{
    double z = 0.0;
    double operator() (double v)
    {
        z = 0.6 * z + 0.4 * v;
        return std::tanh (1.5 * v + z);
    }
};
} // namespace

TEST (DspOversamplerMorePair, BothChannelsFollowTheOneChannelUnitSampleForSample)
{
    std::mt19937 rng (41);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<ov::Pair> x (20000);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = (k / 900) % 3 == 1 ? ov::Pair { 0.5, 0.0 } : ov::Pair { noise (rng), 3.0 * std::sin (0.01 * (double) k) };
    const int sizes[] = { 1, 2, 5, 64, 255, 256, 3, 512, 17 };

    ov::OversamplerMorePair pair;
    ov::OversamplerMore one[2];
    Shaper pairShapers[2], oneShapers[2];
    std::vector<ov::Pair> out (ov::OversamplerMorePair::maxBlock);
    double worst = 0.0;
    int at = 0;
    bool wasReset = false;
    for (int b = 0; at < (int) x.size(); ++b)
    {
        if (at >= 12000 && ! wasReset)
        {
            wasReset = true;
            pair.reset();
            one[0].reset();
            one[1].reset();
        }
        const int n = std::min (sizes[b % 9], (int) x.size() - at);
        ov::Pair* v = pair.up (x.data() + at, n);
        for (int k = 0; k < 2 * n; ++k)
            for (int c = 0; c < 2; ++c)
                v[k][c] = pairShapers[c] (v[k][c]);
        pair.down (out.data());
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < 2; ++c)
            {
                auto& shaper = oneShapers[c];
                const double y = one[c].step (x[(size_t) (at + k)][c], [&] (double u) { return shaper (u); });
                worst = std::max (worst, std::abs (out[(size_t) k][c] - y));
            }
        at += n;
    }
    // The same sums in the same order; where the processor fuses multiply-adds, within their rounding.
    if (ov::simd::hasFusedAvx2())
        EXPECT_LT (worst, 1e-13);
    else
        EXPECT_EQ (worst, 0.0);
}

TEST (DspExp, LanesMatchStdExpToTheLastPlaces)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> wide (-708.0, 709.0), narrow (-2.0, 2.0);
    double worst = 0.0;
    for (int k = 0; k < 200000; ++k)
    {
        const double a = wide (rng), b = narrow (rng) * (k % 7 == 0 ? 1e-6 : 1.0);
        const ov::Pair e = ov::expOf (ov::Pair { a, b });
        worst = std::max (worst, std::abs (e[0] / std::exp (a) - 1.0));
        worst = std::max (worst, std::abs (e[1] / std::exp (b) - 1.0));
    }
    EXPECT_LT (worst, 7e-16);

    const ov::Pair edges = ov::expOf (ov::Pair { 0.0, -800.0 }), high = ov::expOf (ov::Pair { 800.0, __builtin_nan ("") });
    EXPECT_EQ (edges[0], 1.0);
    EXPECT_EQ (edges[1], 0.0);
    EXPECT_TRUE (std::isinf (high[0]));
    EXPECT_TRUE (std::isnan (high[1]));
}
