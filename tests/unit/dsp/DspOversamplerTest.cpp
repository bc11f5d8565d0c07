// The half-band oversamplers, measured with identity and recording stages: delay by impulses,
// levels by sines, and the stop bands by the images the up path leaves and by what the down path
// lets fold back, against each table's own closed-form response.

#include "DspMeasure.h"
#include "dsp/OvFft.h"
#include "dsp/OvHalfband.h"
#include "dsp/OvOversampler.h"
#include "dsp/OvOversamplerMore.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

using namespace dsptest;

namespace
{

/** The response of a half-band stage (odd taps c, centre 0.5) at f for the rate it runs at. */
double halfbandDb (const std::vector<double>& c, double f, double rate)
{
    const double w = 2.0 * pi * f / rate;
    double h = 0.5;
    for (size_t t = 0; t < c.size(); ++t)
        h += 2.0 * c[t] * std::cos ((2.0 * t + 1.0) * w);
    return toDb (h);
}

/** The highest response of a stage over lo..hi, on a dense grid. */
double worstDb (const std::vector<double>& c, double lo, double hi, double rate)
{
    double worst = -400.0;
    for (int k = 0; k <= 20000; ++k)
        worst = std::max (worst, halfbandDb (c, lo + (hi - lo) * k / 20000.0, rate));
    return worst;
}

struct Rate
{
    double fs, stop1Db;
};
const Rate rates[] = { { 44100, -102.9 }, { 48000, -106.9 }, { 96000, -114.5 } };
constexpr double stop2Db = -120.6;

/** The nested 8x path: an OversamplerMore inside each Oversampler stage call. */
struct Nested
{
    ov::Oversampler os;
    ov::OversamplerMore more;
    double step (double x)
    {
        return os.step (x, [this] (double v) { return more.step (v, [] (double u) { return u; }); });
    }
};

} // namespace

TEST (DspOversampler, TablesAreUnityGainHalfBandsOfTheirLengths)
{
    const std::pair<const std::vector<double>*, size_t> tables[] = {
        { &ov::hbCoeffs(), 36 }, { &ov::hb2Coeffs(), 8 }, { &ov::hb3Coeffs(), 6 } };
    for (const auto& [t, size] : tables)
    {
        ASSERT_EQ (t->size(), size);
        EXPECT_NEAR (std::accumulate (t->begin(), t->end(), 0.0), 0.25, 1e-15);
        // Half-band: the response at a quarter of the rate is exactly one half.
        EXPECT_NEAR (halfbandDb (*t, 1.0, 4.0), toDb (0.5), 1e-12);
    }
    EXPECT_EQ (ov::halfband (7, 8.0).size(), 4u);
}

TEST (DspOversampler, TablesAreTheirKaiserDesignsAndTheLaneCopiesHoldEveryTapInEveryLane)
{
    struct Stage
    {
        const std::vector<double>& taps;
        int M;
        double beta;
        const ov::Pair* pairs;
        const ov::Quad* quads;
    };
    const Stage stages[] = { { ov::hbCoeffs(), 71, 10.5, ov::hbPairs(), ov::hbQuads() },
                             { ov::hb2Coeffs(), 15, 13.0, ov::hb2Pairs(), ov::hb2Quads() },
                             { ov::hb3Coeffs(), 11, 12.0, ov::hb3Pairs(), ov::hb3Quads() } };
    for (const auto& s : stages)
    {
        EXPECT_EQ (s.taps, ov::halfband (s.M, s.beta)) << s.M;
        for (size_t t = 0; t < s.taps.size(); ++t)
        {
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ (s.pairs[t][k], s.taps[t]) << s.M << " tap " << t;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ (s.quads[t][k], s.taps[t]) << s.M << " tap " << t;
        }
    }
}

TEST (DspOversampler, StopBandsOfTheTablesMeetTheirFigures)
{
    for (const auto& r : rates)
    {
        SCOPED_TRACE (r.fs);
        const double first = worstDb (ov::hbCoeffs(), r.fs - 20000, r.fs, 2 * r.fs);
        const double second = worstDb (ov::hb2Coeffs(), 2 * r.fs - 20000, 2 * r.fs, 4 * r.fs);
        EXPECT_LE (first, r.stop1Db + 0.005);
        EXPECT_GT (first, r.stop1Db - 0.05); // the figure is the table's, not a loose bound
        EXPECT_LE (second, stop2Db + 0.005);
        EXPECT_LT (std::abs (worstDb (ov::hbCoeffs(), 0, 20000, 2 * r.fs)), 0.001);
        EXPECT_LT (std::abs (worstDb (ov::hb2Coeffs(), 0, 20000, 4 * r.fs)), 0.001);
    }
}

TEST (DspOversampler, ImpulseComesOutLateByTheStatedLatencySymmetric)
{
    struct Row
    {
        const char* what;
        int latency;
        std::function<double (double)> run;
    };
    auto plain = std::make_shared<ov::Oversampler>();
    auto nested = std::make_shared<Nested>();
    const Row rows[] = {
        { "Oversampler", ov::Oversampler::latency, [plain] (double x) { return plain->step (x, [] (double v) { return v; }); } },
        { "Oversampler with OversamplerMore", ov::Oversampler::latency + ov::OversamplerMore::latency,
          [nested] (double x) { return nested->step (x); } },
    };
    EXPECT_EQ (ov::Oversampler::latency, 80);
    EXPECT_EQ (ov::Oversampler::latency + ov::OversamplerMore::latency, 83);

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        std::vector<double> y (400);
        for (int n = 0; n < 400; ++n)
            y[(size_t) n] = r.run (n == 0 ? 1.0 : 0.0);
        const auto peak = std::max_element (y.begin(), y.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - y.begin(), r.latency);
        for (int k = 1; k <= r.latency; ++k)
            EXPECT_NEAR (y[(size_t) (r.latency + k)], y[(size_t) (r.latency - k)], 1e-14) << k;
        for (size_t n = (size_t) (2 * r.latency + 1); n < y.size(); ++n)
            EXPECT_EQ (y[n], 0.0) << n;
        // The whole response sums to one: unity gain at DC.
        EXPECT_NEAR (std::accumulate (y.begin(), y.end(), 0.0), 1.0, 1e-14);
    }
}

TEST (DspOversampler, ConstantPassesUnchanged)
{
    for (double c : { 1.0, -0.37, 12.5 })
    {
        ov::Oversampler os;
        Nested nested;
        double y = 0, yn = 0;
        for (int n = 0; n < 300; ++n)
        {
            y = os.step (c, [] (double v) { return v; });
            yn = nested.step (c);
        }
        EXPECT_NEAR (y, c, 1e-14 * std::abs (c));
        EXPECT_NEAR (yn, c, 1e-14 * std::abs (c));
    }
}

TEST (DspOversampler, SinesKeepLevelAndComeOutExactlyEightySamplesLate)
{
    struct Row
    {
        double fs, f;
    };
    // Whole cycles in the measuring window of fs / 2 samples: f even.
    const Row rows[] = { { 48000, 1000 }, { 48000, 20000 }, { 44100, 1000 }, { 44100, 10000 },
                         { 44100, 20000 }, { 96000, 20000 }, { 96000, 30000 } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (std::to_string (r.f) + " Hz at " + std::to_string (r.fs));
        const int n = (int) r.fs;
        const auto x = sine (r.f, r.fs, n);
        ov::Oversampler os;
        Nested nested;
        std::vector<double> y ((size_t) n), yn ((size_t) n);
        for (int k = 0; k < n; ++k)
        {
            y[(size_t) k] = os.step (x[(size_t) k], [] (double v) { return v; });
            yn[(size_t) k] = nested.step (x[(size_t) k]);
        }
        const double cps = r.f / r.fs;
        const auto in = tone (x, n / 2, n / 2, cps);
        for (const auto& [out, late] : { std::pair { &y, 80 }, std::pair { &yn, 83 } })
        {
            const auto t = tone (*out, n / 2, n / 2, cps);
            if (r.f <= 20000)
            {
                EXPECT_LT (std::abs (toDb (std::abs (t) / std::abs (in))), 0.001);
            }
            // The phase lag, in samples, is the delay (linear phase).
            double lag = std::arg (in / t) / (2.0 * pi * cps);
            const double period = 1.0 / cps;
            lag += period * std::round ((late - lag) / period);
            EXPECT_NEAR (lag, late, 1e-6);
        }
    }
}

TEST (DspOversampler, StageSeesFourPointsInTimeOrderWithTheirPhases)
{
    ov::Oversampler os;
    ov::OversamplerMore more;
    std::vector<int> phases, innerPhases;
    std::vector<double> points;
    for (int n = 0; n < 200; ++n)
        os.step ((double) n, [&] (double v, int ph) {
            phases.push_back (ph);
            points.push_back (v);
            return more.step (v, [&] (double u, int ph2) { innerPhases.push_back (ph2); return u; });
        });
    ASSERT_EQ (phases.size(), 800u);
    ASSERT_EQ (innerPhases.size(), 1600u);
    for (size_t k = 0; k < phases.size(); ++k)
        EXPECT_EQ (phases[k], (int) (k % 4));
    for (size_t k = 0; k < innerPhases.size(); ++k)
        EXPECT_EQ (innerPhases[k], (int) (k % 2));
    // A ramp, once the filters are full, arrives as a ramp at a quarter step per point.
    for (size_t k = 400; k < points.size(); ++k)
        EXPECT_NEAR (points[k] - points[k - 1], 0.25, 1e-9) << k;
}

TEST (DspOversampler, ResetStartsAfresh)
{
    ov::Oversampler os, fresh;
    ov::OversamplerMore more, freshMore;
    const auto x = sine (3000, 48000, 500);
    for (double v : x)
    {
        os.step (v * 3.0, [] (double u) { return std::tanh (u); });
        more.step (v, [] (double u) { return u * u; });
    }
    os.reset();
    more.reset();
    for (double v : x)
    {
        EXPECT_EQ (os.step (v, [] (double u) { return std::tanh (u); }), fresh.step (v, [] (double u) { return std::tanh (u); }));
        EXPECT_EQ (more.step (v, [] (double u) { return u; }), freshMore.step (v, [] (double u) { return u; }));
    }
}

// The up path: a sine at the base rate, the 4x points it becomes, and the images in them. The image
// at fs - f is what the first stage leaves, the one at 2 fs - f what the second leaves.
TEST (DspOversampler, UpPathImagesStayBelowTheStopBandFigures)
{
    constexpr int N = 16384; // 4x points analysed
    const ov::Fft fft (N);
    for (const auto& r : rates)
    {
        SCOPED_TRACE (r.fs);
        const double binHz = 4 * r.fs / N;
        double worst1 = -400, worst2 = -400;
        for (int k = 1; k * binHz <= 20000; k += 13)
        {
            const double f = k * binHz;
            ov::Oversampler os;
            std::vector<double> re, im (N, 0.0);
            re.reserve (N + 4096);
            const int base = N / 4 + 256;
            for (int n = 0; n < base; ++n)
                os.step (std::sin (2 * pi * f * n / r.fs), [&] (double v) {
                    if (n >= 256)
                        re.push_back (v);
                    return v;
                });
            ASSERT_EQ ((int) re.size(), N);
            fft.transform (re.data(), im.data(), false);
            auto level = [&] (int bin) { return toDb (std::hypot (re[(size_t) bin], im[(size_t) bin]) * 2.0 / N); };
            const int image1 = N / 4 - k, image2 = N / 2 - k;
            EXPECT_NEAR (level (k), 0.0, 0.001);
            // Each image is the stage's response at its frequency (through the other stage).
            const double expect1 = halfbandDb (ov::hbCoeffs(), r.fs - f, 2 * r.fs) + halfbandDb (ov::hb2Coeffs(), r.fs - f, 4 * r.fs);
            const double expect2 = halfbandDb (ov::hb2Coeffs(), 2 * r.fs - f, 4 * r.fs);
            for (const auto& [bin, expect] : { std::pair { image1, expect1 }, std::pair { image2, expect2 } })
            {
                if (expect > -170.0)
                {
                    EXPECT_NEAR (level (bin), expect, 0.5) << f;
                }
                else
                {
                    EXPECT_LT (level (bin), -160.0) << f; // near a zero of the stop band
                }
            }
            worst1 = std::max (worst1, level (image1));
            worst2 = std::max (worst2, level (image2));
        }
        EXPECT_LE (worst1, r.stop1Db + 0.005);
        EXPECT_LE (worst2, stop2Db + 0.005);
        std::printf ("[ figures  ] %.0f Hz: images after the first stage %.2f dB, after the second %.2f dB\n", r.fs,
                     worst1, worst2);
    }
}

// The down path: whatever a stage makes at 4x that would fold into 0..20 kHz at the base rate is
// taken out by at least the first stage's figure.
TEST (DspOversampler, DownPathKeepsStageHarmonicsFromFoldingBack)
{
    for (const auto& r : rates)
    {
        SCOPED_TRACE (r.fs);
        const int n = (int) r.fs;
        // Tones at the 4x rate g and where they would land at the base rate.
        for (double folded : { 20000.0, 14000.0, 6000.0, 1000.0 })
            for (double g : { r.fs - folded, r.fs + folded, 2.0 * r.fs - folded })
            {
                ov::Oversampler os;
                long point = 0;
                std::vector<double> y ((size_t) n);
                for (int k = 0; k < n; ++k)
                    y[(size_t) k] = os.step (0.0, [&] (double) { return std::sin (2 * pi * g * (double) point++ / (4 * r.fs)); });
                const double level = toDb (std::abs (tone (y, n / 2, n / 2, folded / r.fs)));
                EXPECT_LE (level, r.stop1Db + 0.005) << "tone " << g << " Hz";
            }
    }
}
