// The frame's output once its glides have settled, for stereo and mono blocks of awkward lengths:
// the mix law on every sample, the right channel of a mono block left alone, the output peak of
// the report, and a broken sample in a settled chunk silencing just that chunk.

#include "Signals.h"

#include "OvFxProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;

/** Halves the left channel and turns the right over at a quarter; can break one sample. */
class ShapeFx : public ov::fx::Processor
{
public:
    ShapeFx() : Processor (4, 1, 2, 3) {}
    long poisonAt = -1;

protected:
    int latencyFor (const float* p) override { return (int) p[0]; }
    void run (double* left, double* right, int n) override
    {
        for (int i = 0; i < n; ++i, ++count)
        {
            left[i] *= 0.5;
            right[i] *= -0.25;
            if (count == poisonAt)
                right[i] = std::numeric_limits<double>::infinity();
        }
    }

private:
    long count = 0;
};

struct Case
{
    int block;
    bool mono;
    int latency;
};
} // namespace

TEST (FxSteadyChunk, SettledOutputFollowsTheMixLawForEveryBlockShape)
{
    const Case cases[] = { { 1, false, 0 }, { 77, false, 37 }, { 128, true, 37 }, { 300, false, 5 }, { 513, true, 0 }, { 45, true, 130 } };
    for (const Case& c : cases)
    {
        ShapeFx fx;
        fx.prepare (rate, 512, 2);
        std::vector<float> p { (float) c.latency, 60.0f, -6.0f, 0.0f }; // latency, mix, out dB, bypass
        fx.update (p.data());
        const int total = 24000;
        const auto inL = testsig::noise (total, 0.5f, 3);
        const auto inR = testsig::sine (1000.0, rate, total, 0.7);
        std::vector<float> outL ((size_t) total), outR ((size_t) total);
        const int settled = 14400; // 300 ms: every glide has snapped to its target
        double peak = 0.0;
        auto obj = std::make_unique<juce::DynamicObject>();
        for (int off = 0; off < total; off += c.block)
        {
            const int n = std::min (c.block, total - off);
            juce::AudioBuffer<float> b (c.mono ? 1 : 2, n);
            b.copyFrom (0, 0, inL.data() + off, n);
            if (! c.mono)
                b.copyFrom (1, 0, inR.data() + off, n);
            if (off <= settled && settled < off + n)
                fx.report (obj.get()); // the peaks from here on
            ov::HostInfo h;
            fx.process (b, p.data(), &h);
            for (int i = 0; i < n; ++i)
            {
                outL[(size_t) (off + i)] = b.getSample (0, i);
                if (! c.mono)
                    outR[(size_t) (off + i)] = b.getSample (1, i);
                if (off + i >= settled || off > settled)
                    peak = std::max ({ peak, std::abs ((double) b.getSample (0, i)), c.mono ? 0.0 : std::abs ((double) b.getSample (1, i)) });
            }
        }
        const double g = std::pow (10.0, -6.0 / 20.0);
        for (int i = settled; i < total; ++i)
        {
            const double dryL = i >= c.latency ? inL[(size_t) (i - c.latency)] : 0.0;
            const double dryR = c.mono ? dryL : (i >= c.latency ? inR[(size_t) (i - c.latency)] : 0.0);
            const double wetR = c.mono ? -0.25 * inL[(size_t) i] : -0.25 * inR[(size_t) i];
            ASSERT_NEAR (outL[(size_t) i], (dryL + 0.6 * (0.5 * inL[(size_t) i] - dryL)) * g, 1e-6) << c.block << " " << i;
            if (! c.mono)
            {
                ASSERT_NEAR (outR[(size_t) i], (dryR + 0.6 * (wetR - dryR)) * g, 1e-6) << c.block << " " << i;
            }
        }
        fx.report (obj.get());
        EXPECT_NEAR ((double) obj->getProperty ("outPk"), peak, 1e-7) << c.block;
        EXPECT_GT (peak, 0.1) << c.block;
    }
}

TEST (FxSteadyChunk, BrokenSampleInASettledChunkSilencesThatChunkOnly)
{
    for (bool mono : { false, true })
    {
        ShapeFx fx;
        fx.prepare (rate, 512, 2);
        std::vector<float> p { 0.0f, 100.0f, 0.0f, 0.0f };
        fx.update (p.data());
        fx.poisonAt = 48200; // long after settling; in the chunk 48128..48255
        const auto in = testsig::noise (512 * 100, 0.5f, 9);
        auto obj = std::make_unique<juce::DynamicObject>();
        std::vector<float> out (in.size());
        for (size_t off = 0; off < in.size(); off += 512)
        {
            juce::AudioBuffer<float> b (mono ? 1 : 2, 512);
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                b.copyFrom (ch, 0, in.data() + off, 512);
            if (off == 48128)
                fx.report (obj.get());
            ov::HostInfo h;
            fx.process (b, p.data(), &h);
            std::copy (b.getReadPointer (0), b.getReadPointer (0) + 512, out.begin() + (long) off);
            if (off == 48128)
            {
                // The block's peak counts its sound chunks only.
                double peak = 0.0;
                for (size_t i = off + 128; i < off + 512; ++i)
                    peak = std::max (peak, (double) std::abs (out[i]));
                fx.report (obj.get());
                EXPECT_NEAR ((double) obj->getProperty ("outPk"), peak, 1e-7) << mono;
            }
        }
        for (int i = 47616; i < 49152; ++i)
        {
            const bool silent = i >= 48128 && i < 48256;
            // In a mono block the broken right lane is the engine's own; it silences the chunk all the same.
            ASSERT_EQ (out[(size_t) i], silent ? 0.0f : (float) (0.5 * (double) in[(size_t) i])) << mono << " " << i;
        }
    }
}
