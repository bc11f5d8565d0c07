// Antiderivative antialiasing and the integrated curve tables, against closed forms.

#include "DspMeasure.h"
#include "dsp/OvAdaa.h"
#include "dsp/OvAntiderivativeTable.h"
#include "dsp/OvNumeric.h"

#include <gtest/gtest.h>

using namespace dsptest;

namespace
{

double tanhCurve (double x) { return std::tanh (x); }
double tanhAd (double x) { return ov::lnCosh (x); }
double linear (double x) { return x; }
double linearAd (double x) { return 0.5 * x * x; }
double soft (double x) { return x / std::sqrt (1.0 + x * x); }
double softAd (double x) { return std::sqrt (1.0 + x * x); }
double diode (double v) { return v / std::pow (1.0 + v * v * v * v, 0.25); }

/** A curve whose "antiderivative" is wrong on purpose, so the two branches of the average differ. */
double zero (double) { return 0.0; }

} // namespace

TEST (DspAdaa, ConstantInputGivesTheCurveValueOncePrimed)
{
    struct Row
    {
        const char* what;
        ov::Adaa::Curve f, F;
        double c;
    };
    const Row rows[] = {
        { "tanh 0.3", tanhCurve, tanhAd, 0.3 },    { "tanh -2", tanhCurve, tanhAd, -2.0 },
        { "tanh 30", tanhCurve, tanhAd, 30.0 },    { "tanh 800 (ln cosh would overflow)", tanhCurve, tanhAd, 800.0 },
        { "soft 1.7", soft, softAd, 1.7 },         { "linear -0.25", linear, linearAd, -0.25 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        ov::Adaa a;
        double y = 0.0;
        for (int n = 0; n < 9; ++n)
        {
            y = a.flat (r.c, r.f, r.F);
            ASSERT_TRUE (std::isfinite (y));
        }
        EXPECT_NEAR (y, r.f (r.c), 1e-15 * std::max (1.0, std::abs (r.f (r.c))));
        for (int n = 0; n < 20; ++n)
            EXPECT_EQ (a.flat (r.c, r.f, r.F), y);
    }
}

TEST (DspAdaa, LinearCurveIsFourSamplesLateAndFlatTo20kHzAt4x)
{
    // Impulse: symmetric about sample 4 (linear phase, 4 samples of delay), summing to one.
    ov::Adaa a;
    std::vector<double> h (16);
    for (int n = 0; n < 16; ++n)
        h[(size_t) n] = a.flat (n == 0 ? 1.0 : 0.0, linear, linearAd);
    const auto peak = std::max_element (h.begin(), h.end());
    EXPECT_EQ (peak - h.begin(), ov::Adaa::latency);
    for (int k = 1; k <= 4; ++k)
        EXPECT_NEAR (h[(size_t) (4 + k)], h[(size_t) (4 - k)], 1e-16);
    for (size_t n = 9; n < h.size(); ++n)
        EXPECT_EQ (h[n], 0.0);

    // Sines at 4 x 44.1 kHz and above: level within 0.001 dB, phase lag exactly 4 samples.
    for (double rate : { 4 * 44100.0, 4 * 48000.0 })
        for (double f : { 100.0, 1000.0, 6000.0, 12000.0, 16000.0, 20000.0 })
        {
            SCOPED_TRACE (std::to_string (f) + " Hz at " + std::to_string (rate));
            const int n = (int) (rate / 2); // half a second: whole cycles for even f
            const auto x = sine (f, rate, 2 * n);
            ov::Adaa ad;
            std::vector<double> y (x.size());
            for (size_t k = 0; k < x.size(); ++k)
                y[k] = ad.flat (x[k], linear, linearAd);
            const auto in = tone (x, n, n, f / rate), out = tone (y, n, n, f / rate);
            EXPECT_LT (std::abs (toDb (std::abs (out) / std::abs (in))), 0.001);
            const double lag = std::arg (in / out) / (2.0 * pi * f / rate);
            EXPECT_NEAR (lag, 4.0, 1e-6);
        }
}

TEST (DspAdaa, CloseInputsTakeTheCurveAtTheMidpoint)
{
    // With F wrong on purpose (always 0) the quotient gives 0 while the midpoint branch gives f.
    struct Row
    {
        double step;
        bool midpoint;
    };
    for (const auto& r : { Row { 0.0, true }, Row { 5e-6, true }, Row { -9e-6, true }, Row { 2e-5, false }, Row { -0.5, false } })
    {
        ov::Adaa a;
        a.reset (0.4, zero);
        a.flat (0.4 + r.step, tanhCurve, zero);
        const double y = a.z[0];
        if (r.midpoint)
        {
            EXPECT_NEAR (y, std::tanh (0.4 + 0.5 * r.step), 1e-16) << r.step;
        }
        else
        {
            EXPECT_EQ (y, 0.0) << r.step;
        }
    }
}

TEST (DspAdaa, ResetAtAWorkingPointStartsFromIt)
{
    constexpr double b = 0.6;
    // Primed at b: a signal resting at b averages to f(b) from the first sample, and the output
    // rises only through the cleared correction ring to exactly f(b).
    ov::Adaa a;
    a.reset (b, softAd);
    EXPECT_EQ (a.x1, b);
    for (int n = 0; n < 8; ++n)
    {
        a.flat (b, soft, softAd);
        EXPECT_EQ (a.z[n], soft (b)) << n;
    }
    EXPECT_NEAR (a.flat (b, soft, softAd), soft (b), 1e-15);

    // Cleared: the next call takes F at its last input (0) itself, so the first average is the
    // mean of the curve over 0..b, (F(b) - F(0)) / b, here with F(0) = 1.
    ov::Adaa c;
    c.reset (b, softAd);
    c.flat (2.0, soft, softAd);
    c.clear();
    EXPECT_FALSE (c.primed);
    c.flat (b, soft, softAd);
    EXPECT_NEAR (c.z[0], (softAd (b) - softAd (0.0)) / b, 1e-15);
    EXPECT_NEAR (c.z[0], 1.0 / b * (std::sqrt (1.0 + b * b) - 1.0), 1e-15);
}

TEST (DspAntiderivativeTable, MatchesClosedFormsInsideAndContinuesLinearlyOutside)
{
    // tol: the read-out's error bound for the cell width (about h^4 / 384 times the curve's third derivative).
    struct Row
    {
        const char* what;
        double (*f) (double);
        double (*F) (double); // the antiderivative through 0 (through lo when 0 is outside)
        double lo, hi;
        int cells;
        double tol;
    };
    const Row rows[] = {
        { "tanh", tanhCurve, [] (double x) { return ov::lnCosh (x); }, -64, 64, 16384, 1e-9 },
        { "soft", soft, [] (double x) { return std::sqrt (1 + x * x) - 1; }, -32, 32, 32768, 1e-10 },
        { "linear", linear, linearAd, -3, 5, 64, 1e-13 },
        { "sin over 0..pi", [] (double x) { return std::sin (x); }, [] (double x) { return 1 - std::cos (x); }, 0, pi, 256,
          1e-10 }, // the cubic read-out's error, h^4 / 384 for this curve
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        const ov::AntiderivativeTable t (r.f, r.lo, r.hi, r.cells);
        ASSERT_EQ (t.F.size(), (size_t) r.cells + 1);
        EXPECT_DOUBLE_EQ (t.h, (r.hi - r.lo) / r.cells);
        if (r.lo < 0)
        {
            EXPECT_EQ (t.F0, t.at (0.0));
        }
        else
        {
            EXPECT_EQ (t.F0, 0.0);
        }
        for (int k = 0; k <= 1000; ++k)
        {
            const double x = r.lo + (r.hi - r.lo) * (k + 0.37) / 1001.0;
            EXPECT_NEAR (t.at (x) - t.F0, r.F (x), r.tol) << x;
        }
        // Beyond the ends the curve is taken as flat at its end value.
        for (double d : { 0.5, 36.0 })
        {
            EXPECT_NEAR (t.at (r.hi + d) - t.at (r.hi), r.f (r.hi) * d, 1e-12 * (1 + d)) << d;
            EXPECT_NEAR (t.at (r.lo - d) - t.at (r.lo), -r.f (r.lo) * d, 1e-12 * (1 + d)) << d;
        }
        // No step at the ends.
        EXPECT_NEAR (t.at (r.hi - 1e-9), t.at (r.hi), 1e-8);
        EXPECT_NEAR (t.at (r.lo + 1e-9), t.at (r.lo), 1e-8);
    }
}

TEST (DspAntiderivativeTable, DiodeCurveIsEvenAroundZeroAndLinearPastTheEnd)
{
    const ov::AntiderivativeTable t (diode, -64, 64, 16384);
    EXPECT_EQ (t.h, 1.0 / 128);
    EXPECT_NEAR (t.at (0.0) - t.F0, 0.0, 1e-15);
    for (double x : { 0.01, 0.5, 1.0, 1.3, 7.77, 40.0, 63.9 })
        EXPECT_NEAR (t.at (x) - t.F0, t.at (-x) - t.F0, 1e-11) << x;
    // Slope f(64) from 64 on: at(100) = at(64) + 36 f(64).
    EXPECT_NEAR (t.at (100.0), t.at (64.0) + 36.0 * diode (64.0), 1e-11);
    EXPECT_NEAR ((t.at (100.0) - t.at (90.0)) / 10.0, diode (64.0), 1e-12);

    // Through the table, Adaa gives the diode curve for a resting input.
    static const ov::AntiderivativeTable* table = &t;
    ov::Adaa a;
    double y = 0;
    for (int n = 0; n < 9; ++n)
        y = a.flat (0.8, diode, [] (double x) { return table->at (x) - table->F0; });
    EXPECT_NEAR (y, diode (0.8), 1e-15);
}
