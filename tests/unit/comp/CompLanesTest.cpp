// The gain path's base-2 exponential and logarithm, two lanes at a time, against the standard
// library's, and its chunk passes against the plain curve.

#include "dynamics/CompBatch.h"
#include "dynamics/CompLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
using comp::Lanes;

/** Largest error of fn against ref over n values from make, both lanes told apart. */
template <typename Make, typename Fn, typename Ref, typename Scale>
double worst (Make make, Fn fn, Ref ref, Scale scale, int n = 200000)
{
    std::mt19937_64 rng (7);
    double w = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double a = make (rng), b = make (rng);
        const Lanes y = fn (Lanes { a, b });
        w = std::max (w, std::abs (y[0] - ref (a)) / scale (ref (a)));
        w = std::max (w, std::abs (y[1] - ref (b)) / scale (ref (b)));
    }
    return w;
}

double relative (double v) { return std::max (std::abs (v), 1e-300); }
double atLeastOne (double v) { return std::max (std::abs (v), 1.0); }
} // namespace

TEST (CompLanes, ExponentialMatchesTheLibraryOverItsRange)
{
    struct Case { const char* what; double lo, hi; };
    // The gain element's dB / DB2 (0 down to -60 dB and a little up), the progressive ratio's
    // -o / (10 ln 2), then the whole range it covers.
    const Case cases[] = { { "gains", -11.0, 4.0 }, { "progressive ratio", -14.0, 0.0 }, { "whole range", -1020.0, 1020.0 } };
    for (const auto& c : cases)
    {
        auto make = [&] (std::mt19937_64& r) { return std::uniform_real_distribution<double> (c.lo, c.hi) (r); };
        const double w = worst (make, [] (Lanes x) { return ov::exp2Of (x); }, [] (double x) { return std::exp2 (x); }, relative);
        EXPECT_LT (w, 6e-9) << c.what;
    }
}

TEST (CompLanes, LogarithmMatchesTheLibraryOverItsRange)
{
    struct Case { const char* what; double lo, hi; };
    // Peak levels |v| + 1e-6 up to the held input of 64, powers ms + 1e-12, then the normal range.
    const Case cases[] = { { "peaks", 1e-6, 64.0 }, { "powers", 1e-12, 4096.0 }, { "normal range", 2.3e-308, 1.7e308 } };
    for (const auto& c : cases)
    {
        // Spread evenly over the decades, as levels are.
        auto make = [&] (std::mt19937_64& r) {
            return std::exp (std::uniform_real_distribution<double> (std::log (c.lo), std::log (c.hi)) (r));
        };
        const double w = worst (make, [] (Lanes x) { return ov::log2Of (x); }, [] (double x) { return std::log2 (x); }, atLeastOne);
        EXPECT_LT (w, 1.4e-8) << c.what;
    }
}

TEST (CompLanes, CoarseExponentialIsExactAtWholePowersAndAtMostSixPercentHighBetween)
{
    // Over the gain factors' inverses (0 to 60 dB of reduction, as base-2 logs) and both signs.
    std::mt19937_64 rng (11);
    std::uniform_real_distribution<double> spread (-12.0, 12.0);
    double high = 0.0, low = 0.0;
    for (int i = 0; i < 100000; ++i)
    {
        const double a = spread (rng), b = std::round (a);
        const Lanes y = ov::exp2Coarse (Lanes { a, b });
        high = std::max (high, y[0] / std::exp2 (a) - 1.0);
        low = std::min (low, y[0] / std::exp2 (a) - 1.0);
        ASSERT_EQ (y[1], std::exp2 (b)) << b;
    }
    EXPECT_LT (high, 0.062);
    EXPECT_GT (high, 0.06); // the straight line's worst, near frac = 0.44
    EXPECT_GT (low, -1e-6);
}

TEST (CompLanes, EdgesOfTheDomain)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Exact points, the saturation beyond +-1020, NaN and the ends of the range, lane by lane.
    const Lanes e0 = ov::exp2Of (Lanes { 0.0, 1021.0 });
    EXPECT_EQ (e0[0], 1.0);
    EXPECT_EQ (e0[1], inf);
    const Lanes e1 = ov::exp2Of (Lanes { -1021.0, nan });
    EXPECT_EQ (e1[0], 0.0);
    EXPECT_TRUE (std::isnan (e1[1]));
    const Lanes e2 = ov::exp2Of (Lanes { 1019.7, -1019.7 });
    EXPECT_NEAR (e2[0] / std::exp2 (1019.7), 1.0, 6e-9);
    EXPECT_NEAR (e2[1] / std::exp2 (-1019.7), 1.0, 6e-9);
    const Lanes e3 = ov::exp2Of (Lanes { 1.0, -3.0 });
    EXPECT_NEAR (e3[0], 2.0, 1e-8);
    EXPECT_NEAR (e3[1], 0.125, 1e-9);

    const Lanes l0 = ov::log2Of (Lanes { 1.0, inf });
    EXPECT_EQ (l0[0], 0.0);
    EXPECT_EQ (l0[1], inf);
    const Lanes l1 = ov::log2Of (Lanes { nan, std::sqrt (2.0) });
    EXPECT_TRUE (std::isnan (l1[0]));
    EXPECT_NEAR (l1[1], 0.5, 1.4e-8);
    const Lanes l2 = ov::log2Of (Lanes { 0.25, 1024.0 });
    EXPECT_EQ (l2[0], -2.0);
    EXPECT_EQ (l2[1], 10.0);
}

TEST (CompLanes, MaxAndMinFollowTheStandardRulesForNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = { -3.0, 0.0, 2.5, nan };
    for (double a : values)
        for (double b : values)
        {
            const Lanes mx = comp::maxOf (Lanes { a, b }, Lanes { b, a });
            const Lanes mn = comp::minOf (Lanes { a, b }, Lanes { b, a });
            auto same = [] (double x, double y) { return (std::isnan (x) && std::isnan (y)) || x == y; };
            EXPECT_TRUE (same (mx[0], std::max (a, b))) << a << " " << b;
            EXPECT_TRUE (same (mx[1], std::max (b, a))) << a << " " << b;
            EXPECT_TRUE (same (mn[0], std::min (a, b))) << a << " " << b;
            EXPECT_TRUE (same (mn[1], std::min (b, a))) << a << " " << b;
        }
}

TEST (CompLanes, ChunkPassesMatchThePlainCurveAtAnyLengthAndAlignment)
{
    // gainTargets against comp::reduction (the static curve in plain library maths), and
    // powersOfTwo against std::exp2, on odd lengths and on buffers that start off alignment.
    std::mt19937_64 rng (3);
    std::uniform_real_distribution<double> decades (std::log (1e-6), std::log (64.0));
    std::vector<double> in (300), out (300), gains (300);
    for (auto& v : in)
        v = std::exp (decades (rng));
    for (int model : { 0, 1, 3, 4 }) // the circuits without feedback
        for (int count : { 0, 1, 2, 3, 5, 8, 131, 256 })
            for (int offset : { 0, 1 })
            {
                const auto& M = comp::models[model];
                comp::TargetCurve curve;
                curve.rms = false;
                curve.progressive = M.progressive;
                curve.threshold = -24.0;
                curve.knee = std::max (6.0, M.minKnee);
                curve.floorGain = -40.0;
                curve.ratio = 5.0;
                curve.slope = 1.0 - 1.0 / 5.0;
                std::fill (out.begin(), out.end(), 99.0);
                comp::gainTargets (in.data() + offset, out.data() + offset, count, curve);
                for (int j = 0; j < count; ++j)
                {
                    const double level = comp::LN * std::log (in[(size_t) (j + offset)]);
                    ASSERT_NEAR (out[(size_t) (j + offset)], comp::reduction (model, level, -24.0, 5.0, 6.0, 40.0), 2e-7)
                        << M.name << " count " << count << " offset " << offset << " @" << j;
                }
                ASSERT_EQ (out[(size_t) (count + offset)], 99.0) << "nothing written past the end";

                for (int j = 0; j < count; ++j)
                    gains[(size_t) (j + offset)] = -out[(size_t) (j + offset)] / comp::DB2;
                comp::powersOfTwo (gains.data() + offset, out.data() + offset, count);
                for (int j = 0; j < count; ++j)
                {
                    const double want = std::exp2 (gains[(size_t) (j + offset)]);
                    ASSERT_NEAR (out[(size_t) (j + offset)] / want, 1.0, 6e-9) << count << " @" << j;
                }
            }
}
