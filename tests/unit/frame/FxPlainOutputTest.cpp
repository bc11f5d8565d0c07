// The frame's fast paths checked against the plain per-sample algorithm, bit for bit: input
// cleaning, the dry signal through the rings (also across their wrap), the mix law with each mix,
// gain and bypass combination, and both meters. Then the dry signal an engine sees after the
// latency leaves 0, and the side-chain's cleaning.

#include "Signals.h"

#include "OvFxProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;

/** Scales the left channel by 0.3 and the right by -0.7e-9: a wet signal that carries all the bits
    of a double, and one so small beside the dry signal that the mix law's rounding shows. Records the largest dry magnitude of each chunk. Layout: latency, mix, out dB, bypass. */
class ScaleFx : public ov::fx::Processor
{
public:
    ScaleFx() : Processor (4, 1, 2, 3) {}
    std::vector<double> dryPeaks, sideSeen;

protected:
    int latencyFor (const float* p) override { return (int) p[0]; }
    void run (double* left, double* right, int n) override
    {
        double peak = 0.0;
        for (int i = 0; i < n; ++i)
        {
            left[i] *= 0.3;
            right[i] *= -0.7e-9;
            peak = std::max ({ peak, std::abs (dryL[i]), std::abs (dryR[i]) });
        }
        dryPeaks.push_back (peak);
        if (hasSide)
            for (int i = 0; i < n; ++i)
            {
                sideSeen.push_back (sideL[i]);
                sideSeen.push_back (sideR[i]);
            }
    }
};

/** The input as the frame's engines receive it, one sample at a time. */
double plainClean (float x)
{
    const double d = (double) x;
    if (std::isnan (d) || std::abs (d) < 1e-20)
        return 0.0;
    return std::clamp (d, -64.0, 64.0);
}

/** Noise with the values the frame must clean scattered through it. */
std::vector<float> roughNoise (int n, unsigned seed)
{
    auto x = testsig::noise (n, 0.8f, seed);
    const float odd[] = { std::numeric_limits<float>::quiet_NaN(), 1e-25f, -1e-30f, 90.0f,
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), -0.0f };
    for (int i = 0, k = 0; i < n; i += 997, ++k)
        x[(size_t) i] = odd[k % 7];
    return x;
}

struct Case
{
    int block;
    bool mono;
    int latency;
    float mix, outDb, bypass;
};
} // namespace

TEST (FxPlainOutput, SteadyOutputAndMetersEqualThePlainAlgorithm)
{
    // Long enough for the dry rings to wrap (131072 samples) inside an odd-sized chunk.
    const int total = 140000;
    const Case cases[] = {
        { 128, false, 0, 100.0f, 0.0f, 0.0f },  { 64, false, 0, 60.0f, 0.0f, 0.0f },  { 77, false, 37, 100.0f, -6.0f, 0.0f },
        { 333, false, 700, 35.0f, 4.5f, 0.0f }, { 45, true, 130, 60.0f, -6.0f, 0.0f }, { 513, true, 0, 100.0f, 0.0f, 0.0f },
        { 99, false, 64, 30.0f, -12.0f, 1.0f }, { 1, false, 3, 0.0f, -3.0f, 0.0f },
    };
    for (const Case& c : cases)
    {
        ScaleFx fx;
        fx.prepare (rate, 512, 2);
        const std::vector<float> p { (float) c.latency, c.mix, c.outDb, c.bypass };
        fx.update (p.data());
        const auto inL = roughNoise (total, 3), inR = roughNoise (total, 4);
        std::vector<float> outL ((size_t) total), outR ((size_t) total);
        for (int off = 0; off < total; off += c.block)
        {
            const int n = std::min (c.block, total - off);
            juce::AudioBuffer<float> b (c.mono ? 1 : 2, n);
            b.copyFrom (0, 0, inL.data() + off, n);
            if (! c.mono)
                b.copyFrom (1, 0, inR.data() + off, n);
            ov::HostInfo h;
            fx.process (b, p.data(), &h);
            std::copy (b.getReadPointer (0), b.getReadPointer (0) + n, outL.begin() + off);
            if (! c.mono)
                std::copy (b.getReadPointer (1), b.getReadPointer (1) + n, outR.begin() + off);
        }

        // The glides start at their targets, so every chunk is a settled one.
        const double bypass = c.bypass > 0.5f ? 1.0 : 0.0;
        const double wet = c.mix / 100.0 * (1.0 - bypass);
        const double g = std::pow (10.0, (double) c.outDb / 20.0);
        const double level = g + bypass * (1.0 - g);
        double inPeak = 0.0, outPeak = 0.0;
        for (int i = 0; i < total; ++i)
        {
            const double xL = plainClean (inL[(size_t) i]);
            const double xR = c.mono ? xL : plainClean (inR[(size_t) i]);
            const int j = i - c.latency;
            const double dL = j >= 0 ? (double) (float) plainClean (inL[(size_t) j]) : 0.0;
            const double dR = c.mono ? dL : (j >= 0 ? (double) (float) plainClean (inR[(size_t) j]) : 0.0);
            const double yL = (dL + wet * (0.3 * xL - dL)) * level * 1.0;
            const double yR = (dR + wet * (-0.7e-9 * xR - dR)) * level * 1.0;
            inPeak = std::max ({ inPeak, std::abs (xL), std::abs (xR) });
            outPeak = std::max ({ outPeak, std::abs (yL), std::abs (yR) });
            ASSERT_EQ (outL[(size_t) i], (float) yL) << c.block << " " << c.latency << " " << i;
            if (! c.mono)
            {
                ASSERT_EQ (outR[(size_t) i], (float) yR) << c.block << " " << c.latency << " " << i;
            }
        }
        juce::DynamicObject report;
        fx.report (&report);
        EXPECT_EQ ((double) report.getProperty ("inPk"), (double) (float) inPeak) << c.block;
        EXPECT_EQ ((double) report.getProperty ("outPk"), (double) (float) outPeak) << c.block;
    }
}

TEST (FxPlainOutput, DryIsSilentWhileTheDelayLinesRefillAfterLatencyZero)
{
    // At latency 0 the dry signal is the input itself; a new latency must not bring back any
    // input from before the switch.
    for (int latency : { 300, 5000 })
    {
        ScaleFx fx;
        fx.prepare (rate, 512, 2);
        std::vector<float> p { 0.0f, 50.0f, 0.0f, 0.0f };
        fx.update (p.data());
        const auto in = testsig::noise (128, 0.5f, 7);
        const auto push = [&] {
            juce::AudioBuffer<float> b (2, 128);
            b.copyFrom (0, 0, in.data(), 128);
            b.copyFrom (1, 0, in.data(), 128);
            ov::HostInfo h;
            fx.process (b, p.data(), &h);
        };
        for (int i = 0; i < 50; ++i)
            push();
        EXPECT_GT (fx.dryPeaks.back(), 0.1);

        p[0] = (float) latency;
        while (fx.latency() != latency)
            push();
        // The chunk that switched, and those after it until the new delay has filled.
        const size_t switched = fx.dryPeaks.size() - 1;
        for (int i = 0; i < latency / 128 + 3; ++i)
            push();
        for (size_t k = switched; k < switched + (size_t) (latency / 128); ++k)
            ASSERT_EQ (fx.dryPeaks[k], 0.0) << latency << " " << k - switched;
        EXPECT_GT (fx.dryPeaks.back(), 0.1) << latency;
    }
}

TEST (FxPlainOutput, SideChainIsCleanedLikeTheInput)
{
    ScaleFx fx;
    fx.prepare (rate, 512, 2);
    const std::vector<float> p { 0.0f, 100.0f, 0.0f, 0.0f };
    fx.update (p.data());
    const auto sideL = roughNoise (3000, 5), sideR = roughNoise (3000, 6);
    for (int off = 0; off < 3000; off += 77)
    {
        const int n = std::min (77, 3000 - off);
        juce::AudioBuffer<float> b (2, n);
        b.clear();
        fx.setSidechain (sideL.data() + off, sideR.data() + off);
        ov::HostInfo h;
        fx.process (b, p.data(), &h);
    }
    ASSERT_EQ (fx.sideSeen.size(), 6000u);
    for (size_t i = 0; i < 3000; ++i)
    {
        ASSERT_EQ (fx.sideSeen[2 * i], plainClean (sideL[i])) << i;
        ASSERT_EQ (fx.sideSeen[2 * i + 1], plainClean (sideR[i])) << i;
    }
}

namespace
{
/** The frame's glides and output law one sample at a time, for a fixed latency (no fade). */
struct PlainGlides
{
    double mix = 0.0, gain = 0.0, bypass = 0.0;
    bool primed = false;

    static double glide (double current, double target, double k)
    {
        const double next = current + (target - current) * k;
        return std::abs (target - next) < 1e-5 ? target : next;
    }

    /** One chunk of n samples: wet signal x, aligned dry d; writes the float output. */
    void chunk (const std::vector<float>& p, const double* xL, const double* xR, const double* dL, const double* dR, int n,
                float* outL, float* outR, double& peak)
    {
        const double mixT = p[1] / 100.0, gainT = std::pow (10.0, (double) p[2] / 20.0), bypassT = p[3] > 0.5f ? 1.0 : 0.0;
        if (! primed)
        {
            mix = mixT, gain = gainT, bypass = bypassT;
            primed = true;
        }
        const double k = 1.0 - std::exp (-(double) n / (rate * 0.02));
        const double m0 = mix, g0 = gain, b0 = bypass;
        mix = glide (mix, mixT, k), gain = glide (gain, gainT, k), bypass = glide (bypass, bypassT, k);
        for (int i = 0; i < n; ++i)
        {
            const double t = (double) (i + 1) / (double) n;
            const double b = b0 + (bypass - b0) * t, m = m0 + (mix - m0) * t, g = g0 + (gain - g0) * t;
            const double f = 1.0 + (1.0 - 1.0) * t;
            const double wet = m * (1.0 - b), level = g + b * (1.0 - g), fadeGain = f * f * (3.0 - 2.0 * f);
            const double yL = (dL[i] + wet * (xL[i] - dL[i])) * level * fadeGain;
            const double yR = (dR[i] + wet * (xR[i] - dR[i])) * level * fadeGain;
            outL[i] = (float) yL;
            outR[i] = (float) yR;
            peak = std::max ({ peak, std::abs (yL), std::abs (yR) });
        }
    }
};
} // namespace

TEST (FxPlainOutput, GlidingMixGainAndBypassEqualThePlainAlgorithm)
{
    const int latency = 37, total = 40000;
    for (int block : { 77, 128, 300 })
    {
        ScaleFx fx;
        fx.prepare (rate, 512, 2);
        std::vector<float> p { (float) latency, 80.0f, -3.0f, 0.0f };
        fx.update (p.data());
        const auto inL = roughNoise (total, 8), inR = roughNoise (total, 9);
        PlainGlides plain;
        double framePeak = 0.0, plainPeak = 0.0;
        std::vector<float> wantL (128), wantR (128);
        std::vector<double> xL (128), xR (128), dL (128), dR (128);
        const auto at = [&] (const std::vector<float>& x, int i) { return i >= 0 ? (double) plainClean (x[(size_t) i]) : 0.0; };
        for (int off = 0, b = 0; off < total; off += block, ++b)
        {
            // A move of one parameter every few blocks, each while the last one still glides.
            const float mixes[] = { 80.0f, 20.0f, 100.0f, 55.0f }, gains[] = { -3.0f, 6.0f, -12.0f, 0.0f };
            p[1] = mixes[(b / 7) % 4];
            p[2] = gains[(b / 11) % 4];
            p[3] = (b / 17) % 3 == 1 ? 1.0f : 0.0f;
            const int len = std::min (block, total - off);
            juce::AudioBuffer<float> buf (2, len);
            buf.copyFrom (0, 0, inL.data() + off, len);
            buf.copyFrom (1, 0, inR.data() + off, len);
            ov::HostInfo h;
            fx.process (buf, p.data(), &h);
            for (int c = 0; c < len; c += 128)
            {
                const int n = std::min (128, len - c);
                for (int i = 0; i < n; ++i)
                {
                    const int s = off + c + i;
                    xL[(size_t) i] = 0.3 * at (inL, s);
                    xR[(size_t) i] = -0.7e-9 * at (inR, s);
                    dL[(size_t) i] = at (inL, s - latency);
                    dR[(size_t) i] = at (inR, s - latency);
                }
                plain.chunk (p, xL.data(), xR.data(), dL.data(), dR.data(), n, wantL.data(), wantR.data(), plainPeak);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ (buf.getSample (0, c + i), wantL[(size_t) i]) << block << " " << off + c + i;
                    ASSERT_EQ (buf.getSample (1, c + i), wantR[(size_t) i]) << block << " " << off + c + i;
                }
            }
            if (b % 50 == 49)
            {
                juce::DynamicObject report;
                fx.report (&report);
                framePeak = std::max (framePeak, (double) report.getProperty ("outPk"));
            }
        }
        juce::DynamicObject report;
        fx.report (&report);
        framePeak = std::max (framePeak, (double) report.getProperty ("outPk"));
        EXPECT_EQ (framePeak, (double) (float) plainPeak) << block;
    }
}
