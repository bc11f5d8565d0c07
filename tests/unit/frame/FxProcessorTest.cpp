/*
 * Feeds short signals through a delay engine run by the frame and checks latency changes, output
 * gain, bypass, input cleaning, metering, side-chain lifetime and message dispatch. The rig hands
 * its parameter vector over with every block, so a test changes a setting by writing to it between
 * runs. Engine state carries over from run to run, which makes the order of the calls part of each
 * test. The frame cuts a block into chunks of 128 samples counted from the block's start, and many
 * of the expected positions rest on that.
 */
#include "Signals.h"
#include "TestEngines.h"

#include <gtest/gtest.h>

using testeng::DelayFx;

namespace
{
constexpr double rate = 48000.0;

/** Drives a frame engine block by block with chosen parameters. */
struct FrameRig
{
    DelayFx fx;
    std::vector<float> p { 0.0f, 100.0f, 0.0f, 0.0f }; // latency, mix, out dB, bypass

    FrameRig() { fx.prepare (rate, 512, 2); }

    // Gives both channels the same signal as one block of the vector's length, however long, and
    // returns the processed copy. An input of 4800 samples therefore becomes 37 full chunks and
    // one of 64.
    juce::AudioBuffer<float> run (const std::vector<float>& in)
    {
        juce::AudioBuffer<float> b (2, (int) in.size());
        for (int ch = 0; ch < 2; ++ch)
            b.copyFrom (ch, 0, in.data(), (int) in.size());
        ov::HostInfo h;
        fx.process (b, p.data(), &h);
        return b;
    }
};
} // namespace

TEST (FxFrame, LatencyChangeFadesSwitchesWaitsAndFadesUp)
{
    FrameRig rig;
    rig.p[0] = 100.0f;
    const std::vector<float> dc (128, 1.0f);
    // 2560 samples let the 100-sample delay fill before the level is checked, so the later fade
    // starts from full level.
    for (int i = 0; i < 20; ++i)
        rig.run (dc);
    ASSERT_EQ (rig.fx.latency(), 100);
    EXPECT_FLOAT_EQ (rig.run (dc).getSample (0, 127), 1.0f);

    rig.p[0] = 2000.0f;
    std::vector<float> ends;
    std::vector<int> latencies;
    for (int i = 0; i < 30; ++i)
    {
        ends.push_back (rig.run (dc).getSample (0, 127));
        latencies.push_back (rig.fx.latency());
    }

    // Four chunks down (the fourth ends at zero), still at the old latency.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_GT (ends[(size_t) i], 0.0f) << i;
        EXPECT_LT (ends[(size_t) i], i == 0 ? 1.0f : ends[(size_t) i - 1]) << i;
        EXPECT_EQ (latencies[(size_t) i], 100);
    }
    EXPECT_EQ (ends[3], 0.0f);
    // The switch, then silence while 2000 samples refill: 16 chunks counting the switching one.
    EXPECT_EQ (latencies[4], 2000);
    // 15 chunks bring only 1920 of the 2000 samples and the 16th makes 2048, so entries 4 to 19
    // are silent and the rise begins at 20.
    for (int i = 4; i < 20; ++i)
        EXPECT_EQ (ends[(size_t) i], 0.0f) << i;
    // Four chunks up, ending at full level.
    for (int i = 20; i < 23; ++i)
    {
        EXPECT_GT (ends[(size_t) i], 0.0f) << i;
        EXPECT_LT (ends[(size_t) i], 1.0f) << i;
    }
    EXPECT_FLOAT_EQ (ends[23], 1.0f);
}

TEST (FxFrame, LatencyIsClampedToTheRing)
{
    FrameRig rig;
    rig.p[0] = 200000.0f;
    // The clamped value must come back from update at once and still hold after a block whose
    // parameters ask for 200000.
    EXPECT_EQ (rig.fx.update (rig.p.data()), 126976);
    rig.run (std::vector<float> (256, 0.0f));
    EXPECT_EQ (rig.fx.latency(), 126976);
}

TEST (FxFrame, MixZeroPassesTheAlignedDryAtTheOutputGain)
{
    FrameRig rig;
    rig.p = { 500.0f, 0.0f, -6.0f, 0.0f };
    const auto in = testsig::noise (4000);
    std::vector<float> out;
    // 333 is no multiple of 128, so blocks end in a chunk of 77 samples, and the last block has
    // only 4. The delay has to stay aligned across these uneven cuts.
    for (size_t off = 0; off < in.size(); off += 333)
    {
        const std::vector<float> part (in.begin() + (long) off, in.begin() + (long) std::min (in.size(), off + 333));
        const auto b = rig.run (part);
        for (int i = 0; i < b.getNumSamples(); ++i)
            out.push_back (b.getSample (1, i));
    }
    const double g = std::pow (10.0, -6.0 / 20.0);
    for (size_t i = 0; i < out.size(); ++i)
    {
        // Full gain is expected from sample 500 on, so the first block must take up latency and
        // gain directly; a fade or glide from other values would miss the tolerance.
        const double expected = i < 500 ? 0.0 : in[i - 500] * g;
        ASSERT_NEAR (out[i], expected, 1e-6) << i;
    }
}

TEST (FxFrame, BadOutputSilencesTheChunkAndResetsOnce)
{
    FrameRig rig;
    rig.fx.poisonAt = 300; // inside the third chunk of the block
    // Counted after the rig has prepared the engine, so that only resets caused by the broken
    // chunk enter the difference.
    const int resetsBefore = rig.fx.resets;
    const auto in = testsig::noise (512);
    const auto b = rig.run (in);
    for (int i = 0; i < 512; ++i)
    {
        const bool inBrokenChunk = i >= 256 && i < 384;
        ASSERT_EQ (b.getSample (0, i), inBrokenChunk ? 0.0f : in[(size_t) i]) << i;
        ASSERT_EQ (b.getSample (1, i), inBrokenChunk ? 0.0f : in[(size_t) i]) << i;
    }
    EXPECT_EQ (rig.fx.resets - resetsBefore, 1);
}

TEST (FxFrame, BypassGlidesToTheDelayedDryAtUnityGain)
{
    FrameRig rig;
    rig.p = { 64.0f, 30.0f, -12.0f, 0.0f };
    const std::vector<float> dc (4800, 0.5f);
    rig.run (dc); // 100 ms at -12 dB: the gain glide has arrived
    const double g = std::pow (10.0, -12.0 / 20.0);
    ASSERT_NEAR (rig.run (std::vector<float> (128, 0.5f)).getSample (0, 127), 0.5 * g, 1e-6);

    // Switched on: the level glides from the output gain to unity, one 20 ms step per chunk,
    // ramped linearly inside it; no sample jumps.
    rig.p[3] = 1.0f;
    const auto b = rig.run (dc);
    // k is about 0.125, the share of the remaining distance covered by one full chunk. The gain g
    // is about 0.251, so the first chunk should end at 0.5 * (1 - 0.749 * 0.875), or about 0.172.
    const double k = 1.0 - std::exp (-128.0 / (rate * 0.02));
    double previous = 0.5 * g;
    for (int i = 0; i < 4800; ++i)
    {
        const double x = b.getSample (0, i);
        ASSERT_GE (x, previous - 1e-7) << i;
        ASSERT_LT (x - previous, 0.5 * (1.0 - g) * k / 100.0) << i; // at most a hundredth of a chunk's step
        previous = x;
        if (i % 128 == 127)
        {
            // The integer division counts finished chunks, which is exact only at a chunk's last
            // sample; the closing 64-sample chunk never gets here.
            ASSERT_NEAR (x, 0.5 * (1.0 - (1.0 - g) * std::pow (1.0 - k, (i + 1) / 128)), 1e-6) << i;
        }
    }
    EXPECT_LT (b.getSample (0, 127), 0.5 * (g + 0.15 * (1.0 - g))); // not there at once
    // Sample 959 lies halfway through the eighth chunk, where the linear ramp departs slightly
    // from the exponential, hence the wider tolerance.
    EXPECT_NEAR (b.getSample (0, 959), 0.5 * (1.0 - (1.0 - g) * std::exp (-1.0)), 0.01); // 20 ms

    // Once arrived (snapped within 1e-5, some 230 ms on): the aligned dry signal, whatever mix
    // and gain say.
    const auto in = testsig::noise (48000);
    const auto later = rig.run (in);
    // Sample 9600 here is 14400 samples after the switch, well past the 11000 or so that the snap
    // takes.
    for (int i = 9600; i < 48000; i += 97)
        ASSERT_NEAR (later.getSample (0, i), in[(size_t) i - 64], 1e-6) << i;
}

TEST (FxFrame, InputIsSanitised)
{
    FrameRig rig;
    // At latency 0, full mix and unity gain the output shows the cleaned input itself. The plain
    // 0.5 at the end proves that the chunk was not simply silenced because of the NaN.
    std::vector<float> in { std::numeric_limits<float>::quiet_NaN(), 1e-30f, 100.0f, -std::numeric_limits<float>::infinity(), 0.5f };
    const auto b = rig.run (in);
    const float expected[] = { 0.0f, 0.0f, 64.0f, -64.0f, 0.5f };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (b.getSample (0, i), expected[i]) << i;
}

TEST (FxFrame, ReportCountsChunksAndRestartsMeters)
{
    FrameRig rig;
    rig.run (testsig::noise (300));
    juce::DynamicObject first, second;
    rig.fx.report (&first);
    rig.fx.report (&second);
    EXPECT_EQ (first.getProperty ("type").toString(), "meter");
    EXPECT_TRUE ((bool) first.getProperty ("live"));
    // The span is in samples, summed over chunks of 128, 128 and 44; the second report, with no
    // audio in between, must find it back at 0.
    EXPECT_EQ ((int) first.getProperty ("span"), 300);
    EXPECT_GT ((double) first.getProperty ("outPk"), 0.0);
    EXPECT_FALSE ((bool) second.getProperty ("live"));
    EXPECT_EQ ((int) second.getProperty ("span"), 0);
    EXPECT_EQ ((double) second.getProperty ("inPk"), 0.0);
    EXPECT_EQ ((double) second.getProperty ("sr"), rate);
}

namespace
{
class SideFx : public testeng::DelayFx
{
public:
    std::vector<bool> seen;
    std::vector<juce::String> setKeys;
    std::vector<juce::var> others;

protected:
    void run (double* l, double* r, int n) override
    {
        // Adds one entry per chunk. Testing hasSide first keeps sideL from being read when there
        // is no side-chain, and 0.25 is exact in float and double, so equality is sound.
        seen.push_back (hasSide && sideL[0] == 0.25);
        DelayFx::run (l, r, n);
    }
    void set (const juce::String& k, const juce::var&) override { setKeys.push_back (k); }
    void onMessage (const juce::var& m) override { others.push_back (m); }
};
} // namespace

TEST (FxFrame, SidechainLastsOneBlockEvenAnEmptyOne)
{
    SideFx fx;
    fx.prepare (rate, 512, 2);
    std::vector<float> p { 0, 100, 0, 0 };
    ov::HostInfo h;
    const std::vector<float> side (64, 0.25f);

    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    fx.setSidechain (side.data(), nullptr);
    fx.process (b, p.data(), &h);

    juce::AudioBuffer<float> empty (2, 0);
    // This side-chain belongs to the empty block, which runs no chunk and so adds no entry. Were
    // it kept, the next block would wrongly see it.
    fx.setSidechain (side.data(), side.data());
    fx.process (empty, p.data(), &h);
    fx.process (b, p.data(), &h);

    ASSERT_EQ (fx.seen.size(), 2u);
    EXPECT_TRUE (fx.seen[0]);
    EXPECT_FALSE (fx.seen[1]);
}

TEST (FxFrame, MessagesDispatchBySetOrOther)
{
    SideFx fx;
    auto set = juce::JSON::parse (R"({"type":"set","k":"listen","v":true})");
    auto reset = juce::JSON::parse (R"({"type":"resetMeter"})");
    fx.message (set);
    fx.message (reset);
    // A message that is not even an object must still reach onMessage, which is why two others are
    // expected.
    fx.message (juce::var (3));
    ASSERT_EQ (fx.setKeys.size(), 1u);
    EXPECT_EQ (fx.setKeys[0], "listen");
    EXPECT_EQ (fx.others.size(), 2u);
}
