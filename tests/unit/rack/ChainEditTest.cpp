// Chain edits while playing: a module joining or leaving crosses over from the signal around it,
// the blend's dry signal and the strip's bypass follow the latency heard, a reorder dips.

#include "DefaultRack.h"
#include "OvShellProcessor.h"
#include "Signals.h"
#include "TestEngines.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

// The test rack's parameters: in, blend, out, bypass | d1: lat, bypass | d2: lat, bypass | g: gain, bypass | none: bypass
enum { pIn, pBlend, pOut, pBypass, pD1Lat, pD1Bypass, pD2Lat, pD2Bypass, pGain, pGainBypass, pNoneBypass, pCount };

/** Runs a mono signal through both channels of a rack in blocks, with a chain edit before the
    block that starts at a chosen sample. */
struct Edits
{
    struct Edit
    {
        size_t at;
        juce::StringArray chain;
    };

    static std::vector<float> run (brm::Engine& rack, float* params, const std::vector<float>& in, int block,
                                   const std::vector<Edit>& edits)
    {
        std::vector<float> out;
        for (size_t off = 0; off < in.size(); off += (size_t) block)
        {
            for (const auto& e : edits)
                if (e.at == off)
                    rack.setOrder (e.chain);
            const int n = (int) std::min ((size_t) block, in.size() - off);
            juce::AudioBuffer<float> b (2, n);
            b.copyFrom (0, 0, in.data() + off, n);
            b.copyFrom (1, 0, in.data() + off, n);
            ov::HostInfo h;
            rack.process (b, params, &h);
            for (int i = 0; i < n; ++i)
                out.push_back (b.getSample (0, i));
        }
        return out;
    }
};

/** The smallest RMS over windows of w samples in x[from, to). */
float quietestWindow (const std::vector<float>& x, size_t from, size_t to, int w)
{
    float low = 1e9f;
    for (size_t i = from; i + (size_t) w <= to; i += (size_t) w / 4)
        low = std::min (low, (float) testsig::rms (x.data() + i, w));
    return low;
}
} // namespace

// A pure delay joining and leaving a chain: before the edit the input, while the joining module
// fills its delay still the input, then a 10 ms linear crossover to the delayed input; leaving
// the reverse at once. The blend's dry signal follows the same crossover, so that with pure
// delays the blend changes nothing, edit or not.
TEST (ChainEdit, AJoiningDelayCrossesOverOnceFilledAndALeavingOneAtOnce)
{
    const auto in = testsig::noise (48000);
    std::vector<float> outputs[2];
    for (int b = 0; b < 2; ++b)
    {
        brm::Engine rack (testeng::delayRegistry(), rate, 256, 2, { "g" });
        std::vector<float> p (pCount, 0.0f);
        p[pBlend] = b == 0 ? 100.0f : 40.0f;
        p[pGain] = 1.0f;
        p[pD1Lat] = 300.0f;
        rack.prepare (rate, 256, 2);
        outputs[b] = Edits::run (rack, p.data(), in, 256, { { 4096, { "g", "d1" } }, { 24064, { "g" } } });
        EXPECT_EQ (rack.latency(), 0);
        EXPECT_EQ (rack.runningMask(), 4u);
    }
    const auto& out = outputs[0];

    // Joined at 4096: unheard for 300 samples and 10 ms, that is up to the block boundary at
    // 4096 + 1024; then 480 samples of crossover.
    for (size_t i = 0; i < 5120; ++i)
        ASSERT_NEAR (out[i], in[i], 1e-6f) << i;
    const float step = 1.0f / 480.0f;
    for (size_t k = 0; k < 470; ++k)
    {
        const float x = step * (float) (k + 1);
        const size_t i = 5120 + k;
        ASSERT_NEAR (out[i], in[i] + (in[i - 300] - in[i]) * x, 1e-5f) << i;
    }
    for (size_t i = 5120 + 482; i < 24064; ++i)
        ASSERT_NEAR (out[i], in[i - 300], 1e-6f) << i;
    // Left at 24064: crossed out over 480 samples, from the first sample of the edit's block.
    for (size_t k = 0; k < 470; ++k)
    {
        const float x = 1.0f - step * (float) (k + 1);
        const size_t i = 24064 + k;
        ASSERT_NEAR (out[i], in[i] + (in[i - 300] - in[i]) * x, 1e-5f) << i;
    }
    for (size_t i = 24064 + 482; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i], 1e-6f) << i;

    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (outputs[1][i], out[i], 1e-5f) << "blend 40 %, sample " << i;
}

TEST (ChainEdit, ALeavingModuleAddedBackTurnsRoundWithoutAPrepare)
{
    brm::Engine rack (testeng::delayRegistry(), rate, 256, 2, { "d1" });
    std::vector<float> p (pCount, 0.0f);
    p[pBlend] = 100.0f;
    p[pGain] = 1.0f;
    p[pD1Lat] = 300.0f;
    rack.prepare (rate, 256, 2);
    auto* d1 = dynamic_cast<testeng::DelayFx*> (rack.moduleEngine (0));
    const auto in = testsig::sine (1000.0, rate, 16384, 0.5);
    auto out = Edits::run (rack, p.data(), std::vector<float> (in.begin(), in.begin() + 4096), 64, {});
    const int resets = d1->resets;
    // Removed, and asked back 128 samples later, a quarter into its crossover.
    const auto rest = Edits::run (rack, p.data(), std::vector<float> (in.begin() + 4096, in.end()), 64,
                                  { { 0, {} }, { 128, { "d1" } } });
    out.insert (out.end(), rest.begin(), rest.end());
    EXPECT_EQ (d1->resets, resets); // still running when asked back: not prepared again
    EXPECT_EQ (rack.runningMask(), 1u);
    EXPECT_EQ (rack.latency(), 300);
    for (size_t i = 5000; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i - 300], 1e-6f) << i;
    EXPECT_LT (testsig::largestStep (out, 400), testsig::largestStep (in) * 1.05f);
}

// Modules changing places cannot cross over (each runs once): the chain dips out in 5 ms, the
// order changes at the bottom, and it comes back in 5 ms.
TEST (ChainEdit, AReorderDipsOutAndBack)
{
    brm::Engine rack (testeng::delayRegistry(), rate, 256, 2, { "d1", "d2" });
    std::vector<float> p (pCount, 0.0f);
    p[pBlend] = 100.0f;
    p[pGain] = 1.0f;
    p[pD1Lat] = 30.0f;
    p[pD2Lat] = 70.0f;
    rack.prepare (rate, 256, 2);
    const auto in = testsig::sine (440.0, rate, 24000, 0.5);
    const auto out = Edits::run (rack, p.data(), in, 256, { { 4096, { "d2", "d1" } } });
    EXPECT_EQ (rack.orderIds(), juce::StringArray ({ "d2", "d1" }));
    EXPECT_LT (testsig::largestStep (out, 200), testsig::largestStep (in) * 1.1f);
    EXPECT_LT (quietestWindow (out, 4096, 6000, 32), 0.05f); // it did dip
    for (size_t i = 4096 + 1200; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i - 100], 1e-6f) << i;
}

// The product's own modules: Tape (with latency) added before Limit while a sine plays, then
// removed. The output never drops out and never steps further than the programme does.
TEST (ChainEdit, TapeAddedAndRemovedWhilePlayingNeitherDropsOutNorClicks)
{
    racktest::RackParams p;
    const auto in = testsig::sine (1000.0, rate, (int) rate * 2, 0.3);
    for (const int block : { 64, 512 })
    {
        brm::Engine rack (rate, block, 2, { "eq", "limit" });
        rack.prepare (rate, block, 2);
        const size_t join = (size_t) (0.5 * rate) / (size_t) block * (size_t) block;
        const size_t leave = (size_t) (1.25 * rate) / (size_t) block * (size_t) block;
        const auto out = Edits::run (rack, p.values.data(), in, block,
                                     { { join, { "eq", "tape", "limit" } }, { leave, { "eq", "limit" } } });

        // The programme's own steps, steady without and with the tape.
        const float own = std::max (testsig::largestStep (out, join - 9600, join),
                                    testsig::largestStep (out, leave - 9600, leave));
        const float level = std::min ((float) testsig::rms (out.data() + join - 9600, 9600),
                                      (float) testsig::rms (out.data() + leave - 9600, 9600));
        for (const size_t at : { join, leave })
        {
            EXPECT_LT (testsig::largestStep (out, at - 64, at + 9600), own * 1.1f) << "block " << block << " at " << at;
            EXPECT_GT (quietestWindow (out, at, at + 9600, 48), 0.7f * level) << "block " << block << " at " << at;
        }
    }
}

// The strip's bypass after Tape joined the running chain with no prepare (the standalone
// program): the bypassed output lines up with the chain's, so switching is clean.
TEST (ChainEdit, StripBypassAfterAddingTapeLandsOnTheAlignedInput)
{
    ov::ShellProcessor proc;
    proc.setPlayConfigDetails (2, 2, rate, 256);
    proc.prepareToPlay (rate, 256);
    auto& rack = dynamic_cast<brm::Engine&> (proc.getEngine());
    const int before = rack.latency();

    const auto in = testsig::sine (500.0, rate, 188 * 256, 0.1); // one second in whole blocks
    std::vector<float> out;
    juce::MidiBuffer midi;
    auto* bypass = proc.getParameters().getParameter ("bypass");
    for (size_t off = 0; off < in.size(); off += 256)
    {
        if (off == 4096)
            rack.setOrder ({ "eq", "comp", "sat", "tape", "verb", "limit" });
        if (off == 24064)
            bypass->setValueNotifyingHost (1.0f);
        juce::AudioBuffer<float> b (2, 256);
        b.copyFrom (0, 0, in.data() + off, 256);
        b.copyFrom (1, 0, in.data() + off, 256);
        proc.processBlock (b, midi);
        for (int i = 0; i < 256; ++i)
            out.push_back (b.getSample (0, i));
    }
    const int after = rack.latency();
    EXPECT_GT (after, before);
    for (size_t i = 24064 + 970; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i - (size_t) after]) << i;
    EXPECT_LT (testsig::largestStep (out, 24064 - 4800, 24064 + 2000),
               std::max (testsig::largestStep (out, 14000, 24000), testsig::largestStep (in)) * 1.1f);
}

// What the Out meter reads while the strip is bypassed: the plug-in's own output peak (the
// page's "peak") is the dry signal leaving the strip, while the rack's output peak is the chain.
TEST (ChainEdit, ABypassedStripsOutputPeakIsWhatLeavesIt)
{
    ov::ShellProcessor proc;
    proc.setPlayConfigDetails (2, 2, rate, 512);
    proc.getParameters().getParameter ("bypass")->setValueNotifyingHost (1.0f);
    proc.prepareToPlay (rate, 512);
    const auto in = testsig::sine (1000.0, rate, 48 * 512, 0.1); // -20 dBFS
    juce::MidiBuffer midi;
    juce::DynamicObject report;
    for (size_t off = 0; off < in.size(); off += 512)
    {
        if (off == 24 * 512)
        {
            proc.peakLevel.exchange (0.0f);
            proc.getEngine().report (&report);
        }
        juce::AudioBuffer<float> b (2, 512);
        b.copyFrom (0, 0, in.data() + off, 512);
        b.copyFrom (1, 0, in.data() + off, 512);
        proc.processBlock (b, midi);
    }
    juce::DynamicObject later;
    proc.getEngine().report (&later);
    EXPECT_NEAR (testsig::toDb (proc.peakLevel.exchange (0.0f)), -20.0, 0.05);
    // The default chain (the limiter's gain) lifts it to about -9 dB: not what is heard.
    EXPECT_GT (testsig::toDb ((double) later.getProperty ("outPk")), -15.0);
}
