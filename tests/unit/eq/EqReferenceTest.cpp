// The EQ's two-lane section runner against a plain one-channel-at-a-time cascade of the same designs.

#include "Signals.h"
#include "dsp/OvBiquad.h"
#include "tone/EqEngine.h"
#include "tone/EqLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** The textbook direct form I, one sample at a time. */
struct PlainSection
{
    ov::BiquadCoeffs c;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run (double x)
    {
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

/** Every section on at fixed settings: from the first block the EQ is this chain of eight. */
std::vector<PlainSection> plainChain (double rate)
{
    using B = ov::Biquad;
    const double q4a = 20.0 * std::log10 (0.541196100146197), q4b = 20.0 * std::log10 (1.3065629648763766);
    return { { B::design (B::highPass, 120.0, rate, q4a) },       { B::design (B::highPass, 120.0, rate, q4b) },
             { B::design (B::lowShelf, 200.0, rate, 1.0, 4.0) },   { B::design (B::peak, 700.0, rate, 2.0, -6.0) },
             { B::design (B::peak, 3000.0, rate, 0.7, 5.0) },      { B::design (B::highShelf, 8000.0, rate, 1.0, -3.0) },
             { B::design (B::lowPass, 12000.0, rate, q4a) },       { B::design (B::lowPass, 12000.0, rate, q4b) } };
}

std::vector<float> allOn()
{
    using namespace quarl;
    std::vector<float> p;
    for (const auto& spec : fullLayout())
        p.push_back (spec.def);
    p[lconIndex] = 1;
    p[lcfreqIndex] = 120;
    p[lcslopeIndex] = 1;
    p[lsgainIndex] = 4;
    p[lsfreqIndex] = 200;
    p[lmgainIndex] = -6;
    p[lmfreqIndex] = 700;
    p[lmqIndex] = 2;
    p[hmgainIndex] = 5;
    p[hmfreqIndex] = 3000;
    p[hmqIndex] = 0.7f;
    p[hsgainIndex] = -3;
    p[hsfreqIndex] = 8000;
    p[hconIndex] = 1;
    p[hcfreqIndex] = 12000;
    p[outputIndex] = 2;
    return p;
}
} // namespace

TEST (EqReference, BothLanesMatchAPlainCascadeAtAnyBlockSize)
{
    struct Case { const char* what; double rate; int prepared, blockA, blockB; };
    // Blocks that cut the 32-sample sub-blocks anywhere; a mono EQ on a stereo buffer too.
    const Case cases[] = { { "stereo 48k", 48000.0, 2, 37, 1 }, { "stereo 44.1k", 44100.0, 2, 512, 33 },
                           { "stereo 96k", 96000.0, 2, 64, 200 }, { "mono 48k", 48000.0, 1, 100, 7 } };
    constexpr int n = 20000;
    const auto left = testsig::noise (n, 0.6f, 31);
    const auto right = testsig::sine (2345.0, 48000.0, n, 0.7);
    for (const auto& c : cases)
    {
        quarl::Engine eq;
        eq.prepare (c.rate, 512, c.prepared);
        const auto p = allOn();
        std::vector<float> outL, outR;
        for (int off = 0, k = 0; off < n; ++k)
        {
            const int m = std::min (n - off, k % 2 == 0 ? c.blockA : c.blockB);
            juce::AudioBuffer<float> b (2, m);
            b.copyFrom (0, 0, left.data() + off, m);
            b.copyFrom (1, 0, right.data() + off, m);
            eq.process (b, p.data(), nullptr);
            outL.insert (outL.end(), b.getReadPointer (0), b.getReadPointer (0) + m);
            outR.insert (outR.end(), b.getReadPointer (1), b.getReadPointer (1) + m);
            off += m;
        }

        const double gain = std::pow (10.0, 2.0 / 20.0);
        auto chainL = plainChain (c.rate), chainR = plainChain (c.rate);
        for (int i = 0; i < n; ++i)
        {
            // A high cut that comes on starts from the value it first sees, as if it had been running.
            auto run = [i] (std::vector<PlainSection>& chain, double x) {
                for (size_t s = 0; s < chain.size(); ++s)
                {
                    if (i == 0 && s >= 6)
                        chain[s].x1 = chain[s].x2 = chain[s].y1 = chain[s].y2 = x;
                    x = chain[s].run (x);
                }
                return x;
            };
            const double l = run (chainL, left[(size_t) i]), r = run (chainR, right[(size_t) i]);
            if (i < quarl::Engine::subBlock)
                continue; // the output gain glides up from unity over the first sub-block
            ASSERT_NEAR (outL[(size_t) i], l * gain, 2e-6) << c.what << " left @" << i;
            if (c.prepared == 2)
                ASSERT_NEAR (outR[(size_t) i], r * gain, 2e-6) << c.what << " right @" << i;
            else
                ASSERT_EQ (outR[(size_t) i], right[(size_t) i]) << c.what << ": a mono EQ leaves the right channel alone";
        }
    }
}

TEST (EqReference, ADesignAtRestCarriedIntoTheNextBlocksGivesTheSamplesOfDesigningEachBlock)
{
    // Block schedules that meet the 32-sample sub-blocks evenly, cut them, or come shorter than
    // one; controls that glide, switch the cuts and stand still in between, at two rates.
    struct Case { const char* what; double rate; std::vector<int> blocks; };
    const Case cases[] = { { "64", 48000.0, { 64 } },          { "512", 48000.0, { 512 } },
                           { "37", 48000.0, { 37 } },          { "37 then 1", 48000.0, { 37, 1 } },
                           { "16", 44100.0, { 16 } },          { "100, 7, 33", 96000.0, { 100, 7, 33 } } };
    struct Move { int at, index; float value; };
    using namespace quarl;
    // A second between moves, so that every glide runs out to where its steps round to nothing.
    const Move moves[] = { { 0, lsgainIndex, 6.0f },       { 0, hconIndex, 1.0f },          { 0, lconIndex, 1.0f },
                           { 48000, lsgainIndex, -3.0f },  { 48000, hcfreqIndex, 5000.0f }, { 96000, lcslopeIndex, 1.0f },
                           { 96000, hmgainIndex, 9.0f },   { 96000, hmqIndex, 3.0f },       { 144000, outputIndex, 4.0f },
                           { 144000, hconIndex, 0.0f },    { 144000, lcfreqIndex, 300.0f } };
    constexpr int n = 192000;
    const auto left = testsig::noise (n, 0.5f, 5);
    const auto right = testsig::sine (431.0, 48000.0, n, 0.6);
    for (const auto& c : cases)
    {
        Engine carried, plain;
        plain.allowRestAcrossBlocks (false);
        std::vector<float> p;
        for (const auto& spec : fullLayout())
            p.push_back (spec.def);
        for (auto* e : { &carried, &plain })
            e->prepare (c.rate, 512, 2);
        for (int off = 0, k = 0; off < n; ++k)
        {
            for (const auto& mv : moves)
                if (mv.at <= off)
                    p[(size_t) mv.index] = mv.value;
            const int m = std::min (n - off, c.blocks[(size_t) k % c.blocks.size()]);
            juce::AudioBuffer<float> a (2, m), b (2, m);
            for (auto* buf : { &a, &b })
            {
                buf->copyFrom (0, 0, left.data() + off, m);
                buf->copyFrom (1, 0, right.data() + off, m);
            }
            carried.process (a, p.data(), nullptr);
            plain.process (b, p.data(), nullptr);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < m; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << c.what << " channel " << ch << " @" << off + i;
            off += m;
        }
    }
}
