// Costs of the shared DSP blocks, per base-rate sample.

#include "Bench.h"
#include "dsp/OvAdaa.h"
#include "dsp/OvAntiderivativeTable.h"
#include "dsp/OvBiquad.h"
#include "dsp/OvFft.h"
#include "dsp/OvOversampler.h"
#include "dsp/OvOversamplerMore.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

// Four seconds at 48 kHz, 192000 samples. reportPerSample divides by this count, so a timed pass
// has to cover the whole signal.
constexpr int benchSamples = 48000 * 4;

// A 440 Hz sine with a little noise, never beyond 0.9 in magnitude. The fixed seed gives every
// benchmark the same input.
std::vector<double> benchSignal()
{
    std::vector<double> x (benchSamples);
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> noise (-0.1, 0.1);
    for (int n = 0; n < benchSamples; ++n)
        x[(size_t) n] = 0.8 * std::sin (2.0 * M_PI * 440.0 * n / 48000.0) + noise (rng);
    return x;
}

// Takes the time of one whole pass: 0.00192 s over 192000 samples prints as 10 ns.
void reportPerSample (const char* name, double seconds)
{
    bench::print (name, seconds * 1e9 / benchSamples, "ns/sample");
}

double softCurve (double v) { return v / std::sqrt (1.0 + v * v); }
// The antiderivative of softCurve. The two must change together, because dsp.adaa_soft passes them
// as a pair.
double softIntegral (double v) { return std::sqrt (1.0 + v * v); }

} // namespace

BRELM_BENCH ("dsp.oversampler_tanh_4x")
{
    const auto x = benchSignal();
    ov::Oversampler os;
    const double t = bench::medianOverSamples (x, [&] (double v) { return os.step (v * 3.0, [] (double u) { return std::tanh (u); }); });
    reportPerSample ("dsp.oversampler_tanh_4x", t);
}

BRELM_BENCH ("dsp.oversampler_tanh_8x")
{
    const auto x = benchSignal();
    ov::Oversampler os;
    ov::OversamplerMore more;
    // The second oversampler runs inside the first one's stage, stepped once for each value that
    // stage receives, and the tanh sits innermost.
    const double t = bench::medianOverSamples (x, [&] (double v) { return os.step (v * 3.0, [&more] (double u) { return more.step (u, [] (double w) { return std::tanh (w); }); }); });
    reportPerSample ("dsp.oversampler_tanh_8x", t);
}

// The filters alone: an identity stage, so the half-band cost shows apart from any shaper.
BRELM_BENCH ("dsp.oversampler_identity_4x")
{
    const auto x = benchSignal();
    ov::Oversampler os;
    const double t = bench::medianOverSamples (x, [&] (double v) { return os.step (v, [] (double u) { return u; }); });
    reportPerSample ("dsp.oversampler_identity_4x", t);
}

BRELM_BENCH ("dsp.oversampler_identity_8x")
{
    const auto x = benchSignal();
    ov::Oversampler os;
    ov::OversamplerMore more;
    const double t = bench::medianOverSamples (x, [&] (double v) { return os.step (v, [&more] (double u) { return more.step (u, [] (double w) { return w; }); }); });
    reportPerSample ("dsp.oversampler_identity_8x", t);
}

BRELM_BENCH ("dsp.biquad_cascade_stereo_8")
{
    const auto x = benchSignal();
    ov::BiquadCoeffs c[8];
    // Centres double from 60 Hz to 7680 Hz, well below half the sample rate, with gains
    // alternating from -3 to +3 dB.
    for (int s = 0; s < 8; ++s)
        c[s] = ov::Biquad::design (ov::Biquad::peak, 60.0 * std::pow (2.0, s), 48000.0, 1.0, s % 2 ? 3.0 : -3.0);
    double z[2][8][4] {}; // x1, x2, y1, y2 per channel and section
    const double t = bench::medianOverSamples (x, [&] (double v) {
        double ch[2] = { v, -0.5 * v };
        for (int k = 0; k < 2; ++k)
            for (int s = 0; s < 8; ++s)
            {
                auto& m = z[k][s];
                // Each section's output is the next one's input. The history moves only after y is
                // computed, older value first, or x1 and y1 would be lost.
                const double y = c[s].b0 * ch[k] + c[s].b1 * m[0] + c[s].b2 * m[1] - c[s].a1 * m[2] - c[s].a2 * m[3];
                m[1] = m[0];
                m[0] = ch[k];
                m[3] = m[2];
                m[2] = y;
                ch[k] = y;
            }
        // Using both channels in the result keeps either from being optimised away; the printed
        // figure covers the pair.
        return ch[0] + ch[1];
    });
    reportPerSample ("dsp.biquad_cascade_stereo_8", t);
}

// One antialiased curve sample and one table read, each at the base rate of the signal here.
BRELM_BENCH ("dsp.adaa_soft")
{
    const auto x = benchSignal();
    ov::Adaa adaa;
    const double t = bench::medianOverSamples (x, [&] (double v) { return adaa.flat (3.0 * v, softCurve, softIntegral); });
    reportPerSample ("dsp.adaa_soft", t);
}

BRELM_BENCH ("dsp.antiderivative_table_at")
{
    const auto x = benchSignal();
    // Built before timing starts, so only the reads are measured. Inputs reach at most 20 x 0.9 =
    // 18, well inside the table's range.
    static const ov::AntiderivativeTable table (softCurve, -64.0, 64.0, 16384);
    const double t = bench::medianOverSamples (x, [&] (double v) { return table.at (20.0 * v) - table.F0; });
    reportPerSample ("dsp.antiderivative_table_at", t);
}

// A forward and an inverse transform of 4096 points, per transform pair.
BRELM_BENCH ("dsp.fft_4096")
{
    const auto x = benchSignal();
    const ov::Fft fft (4096);
    std::vector<double> re (4096), im (4096);
    constexpr int pairs = 200;
    // Timed directly because the unit here is a transform pair, not a sample.
    const double t = bench::medianCpuSeconds ([&] {
        double acc = 0.0;
        for (int r = 0; r < pairs; ++r)
        {
            // The window slides by one sample per pair, the last ending at 4295. Both arrays are
            // refilled because the transforms work in place.
            std::copy (x.begin() + r, x.begin() + r + 4096, re.begin());
            std::fill (im.begin(), im.end(), 0.0);
            fft.transform (re.data(), im.data(), false);
            fft.transform (re.data(), im.data(), true);
            acc += re[17];
        }
        bench::keep (acc);
    });
    // One pass holds 200 pairs, so 0.02 s prints as 100 us.
    bench::print ("dsp.fft_4096", t * 1e6 / pairs, "us/pair");
}
