// The gain path's two-lane exponential and logarithm against the standard library's.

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
    // The gain element's dB / LN (0 down to -60 dB and a little up), then the whole normal range.
    const Case cases[] = { { "gains", -8.0, 3.0 }, { "progressive ratio", -10.0, 0.0 }, { "normal range", -707.0, 709.7 } };
    for (const auto& c : cases)
    {
        auto make = [&] (std::mt19937_64& r) { return std::uniform_real_distribution<double> (c.lo, c.hi) (r); };
        const double w = worst (make, [] (Lanes x) { return comp::expOf (x); }, [] (double x) { return std::exp (x); }, relative);
        EXPECT_LT (w, 2e-14) << c.what;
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
        const double w = worst (make, [] (Lanes x) { return comp::logOf (x); }, [] (double x) { return std::log (x); }, atLeastOne);
        EXPECT_LT (w, 3e-14) << c.what;
    }
}

TEST (CompLanes, EdgesOfTheDomain)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Exact points, the overflow, the flush below -707 and NaN, lane by lane.
    const Lanes e0 = comp::expOf (Lanes { 0.0, 710.0 });
    EXPECT_DOUBLE_EQ (e0[0], 1.0);
    EXPECT_EQ (e0[1], inf);
    const Lanes e1 = comp::expOf (Lanes { -800.0, nan });
    EXPECT_EQ (e1[0], 0.0);
    EXPECT_TRUE (std::isnan (e1[1]));
    const Lanes e2 = comp::expOf (Lanes { 709.7, -706.9 });
    EXPECT_NEAR (e2[0] / std::exp (709.7), 1.0, 1e-13);
    EXPECT_NEAR (e2[1] / std::exp (-706.9), 1.0, 1e-13);

    const Lanes l0 = comp::logOf (Lanes { 1.0, inf });
    EXPECT_EQ (l0[0], 0.0);
    EXPECT_EQ (l0[1], inf);
    const Lanes l1 = comp::logOf (Lanes { nan, std::sqrt (2.0) });
    EXPECT_TRUE (std::isnan (l1[0]));
    EXPECT_NEAR (l1[1], 0.5 * std::log (2.0), 2e-14);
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
    // exponentials against std::exp, on odd lengths and on buffers that start off alignment.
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
                    ASSERT_NEAR (out[(size_t) (j + offset)], comp::reduction (model, level, -24.0, 5.0, 6.0, 40.0), 1e-12)
                        << M.name << " count " << count << " offset " << offset << " @" << j;
                }
                ASSERT_EQ (out[(size_t) (count + offset)], 99.0) << "nothing written past the end";

                for (int j = 0; j < count; ++j)
                    gains[(size_t) (j + offset)] = -out[(size_t) (j + offset)] / comp::LN;
                comp::exponentials (gains.data() + offset, out.data() + offset, count);
                for (int j = 0; j < count; ++j)
                {
                    const double want = std::exp (gains[(size_t) (j + offset)]);
                    ASSERT_NEAR (out[(size_t) (j + offset)] / want, 1.0, 2e-14) << count << " @" << j;
                }
            }
}
