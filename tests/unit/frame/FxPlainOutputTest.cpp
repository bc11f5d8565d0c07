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
