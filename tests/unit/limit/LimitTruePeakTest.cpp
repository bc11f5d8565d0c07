#include "LimitRig.h"

#include <gtest/gtest.h>

using namespace limtest;

// The measure itself: silence reads 0, a lone sample shows 65 calls later, a quarter-rate sine
// whose samples fall at 0.7071 of its height reads its full height, and on every test signal the
// reading is never below the independent reference (it errs on the high side only).
TEST (LimitTruePeak, PeakMeasure)
{
    limit::Peak peak;
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (peak.run (0.0), 0.0);

    peak.clear();
    std::vector<double> got;
    for (int i = 0; i < 200; ++i)
        got.push_back (peak.run (i == 10 ? 1.0 : 0.0));
    EXPECT_GE (got[10 + limit::TPD], 1.0);
    for (int i = 0; i < limit::TPD; ++i)
        ASSERT_LT (got[(size_t) i], 0.05) << i;

    struct Case { double cyclesPerSample; double phase; };
    const Case cases[] = { { 0.25, pi / 4.0 }, { 0.25, 0.1 }, { 0.1, 0.7 }, { 0.37, 0.2 }, { 0.01, 0.0 } };
    const TruePeak16 reference;
    for (const auto& c : cases)
    {
        peak.clear();
        std::vector<float> x (4000);
        double reading = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            x[i] = (float) (0.8 * std::sin (2.0 * pi * c.cyclesPerSample * (double) i + c.phase));
            const double r = peak.run (x[i]);
            if (i > 400)
                reading = std::max (reading, r);
        }
        const double want = reference.of (std::vector<float> (x.begin() + 400, x.end() - 400));
        EXPECT_NEAR (reading, 0.8, 0.8 * 0.003) << c.cyclesPerSample; // within 0.03 dB
        EXPECT_GE (reading, want * (1.0 - 1e-4)) << c.cyclesPerSample;
    }
}

// The half-band interpolator taps sum to 1 and are symmetric; the top-band filter passes the top
// of the band and removes the rest.
TEST (LimitTruePeak, Tables)
{
    const auto& t = limit::tpTables();
    double sum = 0.0;
    for (int k = 0; k < 128; ++k)
    {
        sum += t.H1[k];
        ASSERT_NEAR (t.H1[k], t.H1[127 - k], 1e-15) << k;
    }
    EXPECT_NEAR (sum, 1.0, 1e-12);

    const auto response = [&] (double f) {
        double re = 0.0, im = 0.0;
        for (int k = 0; k < limit::TOPN; ++k)
        {
            re += t.TOPH[k] * std::cos (2.0 * pi * f * k);
            im += t.TOPH[k] * std::sin (2.0 * pi * f * k);
        }
        return std::hypot (re, im);
    };
    EXPECT_NEAR (response (0.5), 1.0, 1e-9);
    EXPECT_NEAR (response (0.495), 1.0, 0.01);
    EXPECT_LT (response (0.40), 0.01);
    EXPECT_LT (response (0.1), 0.001);
}

// The measure's folded sums against the plain form: the interpolation written out tap by tap.
TEST (LimitTruePeak, MatchesThePlainInterpolator)
{
    const auto& T = limit::tpTables();
    struct Plain
    {
        std::vector<double> x1, x2, x4;
        double pa = 0.0, pb = 0.0;
        double run (const limit::TpTables& t, double x)
        {
            x1.insert (x1.begin(), x);
            double e0 = 0.0;
            for (int k = 0; k < 128; ++k)
                e0 += t.H1[k] * (k < (int) x1.size() ? x1[(size_t) k] : 0.0);
            const double e1 = 63 < (int) x1.size() ? x1[63] : 0.0;
            double m = 0.0;
            for (double v2 : { e0, e1 })
            {
                x2.insert (x2.begin(), v2);
                double s2 = 0.0;
                for (int k = 0; k < 8; ++k)
                    s2 += t.H2[k] * (k < (int) x2.size() ? x2[(size_t) k] : 0.0);
                const double f1 = 3 < (int) x2.size() ? x2[3] : 0.0;
                for (double v4 : { s2, f1 })
                {
                    x4.insert (x4.begin(), v4);
                    double s3 = 0.0;
                    for (int k = 0; k < 6; ++k)
                        s3 += t.H3[k] * (k < (int) x4.size() ? x4[(size_t) k] : 0.0);
                    const double g1 = 2 < (int) x4.size() ? x4[2] : 0.0;
                    for (double v8 : { s3, g1 })
                    {
                        const double cur = std::abs (v8);
                        double pk = pb;
                        if (pb >= pa && pb >= cur && pa - 2.0 * pb + cur < -1e-300)
                            pk = pb - (pa - cur) * (pa - cur) / (8.0 * (pa - 2.0 * pb + cur));
                        m = std::max (m, pk);
                        pa = pb;
                        pb = cur;
                    }
                }
            }
            return std::max (pb, m);
        }
    } plain;
    limit::Peak peak;
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    for (int i = 0; i < 1500; ++i)
    {
        const double x = u (rng);
        ASSERT_NEAR (peak.run (x), plain.run (T, x), 1e-12) << i;
    }
}

namespace
{
/** Test signals for the block forms: noise, a tone close to half the rate, lone clicks, steps. */
std::vector<double> blockSignal (int n)
{
    std::vector<double> x ((size_t) n);
    std::mt19937 rng (21);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    for (int i = 0; i < n; ++i)
    {
        const int part = i / 700 % 4;
        x[(size_t) i] = part == 0 ? 3.0 * u (rng)
                      : part == 1 ? 0.9 * std::sin (2.0 * pi * 0.47 * i + 0.3)
                      : part == 2 ? (i % 97 == 0 ? 2.0 : 0.0)
                                  : (i / 50 % 2 == 0 ? 1.0 : -0.5);
    }
    return x;
}

/** Block lengths that cross every boundary: single samples, odd lengths, the longest pass and more. */
const int blockLengths[] = { 1, 3, 17, 64, 128, 129, 200, 333, 5, 2 };
} // namespace

// The measure run on blocks gives what it gives sample by sample, in double precision to
// rounding; the single-precision measure stays within its rounding of the double one, from
// float and from double samples alike.
TEST (LimitTruePeak, BlocksAndSinglePrecision)
{
    const auto x = blockSignal (12000);
    std::vector<float> xf (x.begin(), x.end());
    limit::Peak one, blocks;
    limit::PeakF single, singleFromFloat;
    size_t at = 0;
    for (int k = 0; at < x.size(); ++k)
    {
        const int n = (int) std::min ((size_t) blockLengths[k % 10], x.size() - at);
        std::vector<double> got ((size_t) n), gotF ((size_t) n), gotFF ((size_t) n);
        blocks.run (x.data() + at, n, got.data());
        single.run (x.data() + at, n, gotF.data());
        singleFromFloat.run (xf.data() + at, n, gotFF.data());
        for (int i = 0; i < n; ++i)
        {
            const double want = one.run (x[at + (size_t) i]);
            ASSERT_NEAR (got[(size_t) i], want, 1e-12) << at + (size_t) i;
            ASSERT_NEAR (gotF[(size_t) i], want, 3.0 * 2e-6) << at + (size_t) i; // 2e-6 of the loudest sample
            ASSERT_NEAR (gotFF[(size_t) i], want, 3.0 * 2e-6) << at + (size_t) i;
        }
        at += (size_t) n;
    }

    // The largest reading of a block is the largest of the readings.
    limit::PeakF a, b;
    std::vector<double> r (x.size());
    a.run (x.data(), (int) x.size(), r.data());
    double m = 0.0;
    for (size_t i = 3000; i < 3500; ++i)
        m = std::max (m, r[i]);
    b.run (x.data(), 3000, r.data());
    EXPECT_EQ (b.runMax (x.data() + 3000, 500), m);
}

// The top band in single precision against the taps applied plainly, and its held height
// against a plain maximum over the last AH values (with nothing before a clear).
TEST (LimitTruePeak, TopBandAndHeldHeight)
{
    const auto& T = limit::tpTables();
    const auto x = blockSignal (4000);
    std::vector<float> padded (64, 0.0f);
    padded.insert (padded.end(), x.begin(), x.end());
    padded.resize (padded.size() + 64, 0.0f);
    std::vector<float> h (x.size()), rest (x.size());
    limit::topBand (padded.data() + 64, (int) x.size(), h.data(), rest.data());
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto back = [&] (int k) { return (double) padded[i + 64 - (size_t) k]; };
        double want = 0.0;
        for (int k = 0; k < limit::TOPN; ++k)
            want += T.TOPH[k] * back (k);
        ASSERT_NEAR (h[i], want, 1e-5) << i;
        ASSERT_NEAR (rest[i], back (limit::TOPD) - want, 1e-5) << i;
    }

    const int AH = 185;
    ov::WindowMax q;
    q.allocate (AH);
    q.restart (AH);
    std::vector<double> v (x.size()), got (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        v[i] = std::abs (x[i]);
    size_t start = 0; // the last clear
    for (size_t at = 0, k = 0; at < v.size(); ++k)
    {
        if (k == 30)
        {
            q.restart (AH);
            start = at;
        }
        const int n = (int) std::min ((size_t) blockLengths[k % 10], v.size() - at);
        q.pushAll (v.data() + at, got.data() + at, n);
        for (size_t i = at; i < at + (size_t) n; ++i)
        {
            double want = 0.0;
            for (size_t j = i + 1 - std::min (i + 1 - start, (size_t) AH); j <= i; ++j)
                want = std::max (want, v[j]);
            ASSERT_EQ (got[i], want) << i;
        }
        at += (size_t) n;
    }
}
