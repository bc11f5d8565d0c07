// The saturator's fast curve evaluations against the plain library forms they replace.

// Four-lane values only pass between inlined code here, so the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/OvNumeric.h"
#include "tone/SatCurves.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sat;

TEST (SatCurves, TapeIntegralMatchesLnCoshToTheLastBits)
{
    // Across the table, its end at 20 and beyond, on a grid that does not line up with the cells.
    double worst = 0.0;
    for (int i = -400000; i <= 400000; ++i)
    {
        const double v = i * 7.3e-5 + 1e-9;
        const double plain = ov::lnCosh (v);
        const double err = std::abs (tapeIntegral (v) - plain);
        worst = std::max (worst, err);
        ASSERT_LE (err, 4e-16 + 2.3e-16 * std::abs (plain)) << v;
    }
    std::printf ("tape antiderivative: worst difference %.3g\n", worst);
    EXPECT_EQ (tapeIntegral (0.0), 0.0);
    EXPECT_EQ (tapeIntegral (300.0), ov::lnCosh (300.0));
}

TEST (SatCurves, FoldIsExactForLargeDrives)
{
    // Against extended precision: the quarter-turn split keeps the error at the last bits even
    // where the plain sin(πv/2) loses digits to rounding πv/2 (|v| up to 2000 at full drive).
    const long double quarter = 1.570796326794896619231321691639751442L;
    double worstFast = 0.0, worstPlain = 0.0;
    for (int i = -200000; i <= 200000; ++i)
    {
        const double v = i * 0.0100003;
        const long double s = std::sin (quarter * (long double) v), c = std::cos (quarter * (long double) v);
        const double fold = (double) (s * 2.0L / 3.141592653589793238462643383279502884L);
        const double integral = (double) (-c * 4.0L / (9.869604401089358618834490999876151135L));
        worstFast = std::max ({ worstFast, std::abs (foldCurve (v) - fold), std::abs (foldIntegral (v) - integral) });
        worstPlain = std::max (worstPlain, std::abs (std::sin (0.5 * 3.14159265358979323846 * v) * (2.0 / 3.14159265358979323846) - fold));
    }
    std::printf ("fold: worst error %.3g (the plain form %.3g)\n", worstFast, worstPlain);
    EXPECT_LT (worstFast, 5e-16);
    // Whole and half-way points land on exact values.
    EXPECT_EQ (foldCurve (1.0), 2.0 / 3.14159265358979323846);
    EXPECT_EQ (foldCurve (-3.0), 2.0 / 3.14159265358979323846);
    EXPECT_EQ (foldIntegral (0.0), -4.0 / (3.14159265358979323846 * 3.14159265358979323846));
    EXPECT_TRUE (std::isnan (foldCurve (std::nan (""))));
}

TEST (SatCurves, DiodeIntegralReadsTheTableExactly)
{
    // The inlined read-out of the diode table gives the table's own answers bit for bit, inside
    // the table, at its edges and beyond them.
    const auto& table = diodeTable();
    ASSERT_EQ (table.h, 1.0 / 128.0);
    for (int i = -70000; i <= 70000; ++i)
    {
        const double v = i * 0.0013 + 1e-7;
        ASSERT_EQ (diodeIntegral (v), table.at (v) - table.F0) << v;
    }
    for (double v : { -64.0, 64.0, -100.0, 100.0, 0.0 })
        EXPECT_EQ (diodeIntegral (v), table.at (v) - table.F0) << v;
}

TEST (SatCurves, FourLaneTableReadMatchesTheOneLaneRead)
{
    // The tape table read four values at a time gives each lane the one-value read bit for bit:
    // every lane in a different cell (first, last and between, both ends of each), and all four
    // in the same cell.
    const auto& table = tapeTable();
    const CurveTable::Reader reader = table.reader();
    const double cell = table.top / 160.0;
    const double justBelowTop = std::nextafter (table.top, 0.0);
    for (int i = 0; i < 20000; ++i)
    {
        const double a = i * 1.0000037e-3;
        const Quad cases[] = { Quad { a, std::fmod (a * 7.0, table.top), justBelowTop - a * 1e-3, std::fmod (a + 13.0, table.top) },
                               Quad { a, std::nextafter (a, table.top), a + 0.3 * cell, a + 0.9 * cell } };
        for (const Quad& v : cases)
        {
            if (! (v[3] < table.top && v[2] < table.top))
                continue;
            const Quad got = reader.at (v);
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_EQ (got[lane], table.at (v[lane])) << "lane " << lane << " at " << v[lane];
        }
    }
    const Quad ends { 0.0, cell, table.top - cell, justBelowTop };
    const Quad got = reader.at (ends);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ (got[lane], table.at (ends[lane])) << ends[lane];
}
