/*
 * Runs ov::ShellProcessor as a host would, around a small product with a test engine, and checks
 * what leaves it: the bypass fade, the delay of the dry signal, the meters, the latency reports
 * and the handling of bad values. A test picks a latency, the product's factory builds the engine
 * with it, and blocks then pass through processBlock in place. Two globals link tests and engine,
 * testLatency going in and lastEngine coming out, so the tests must not run at the same time
 * within one process.
 */
#include "OvShellProcessor.h"
#include "Signals.h"
#include "TestEngines.h"

#include <gtest/gtest.h>

namespace
{
// The test product: parameters gain (linear factor) and bypass, one GainEngine of a chosen latency.
int testLatency = 0;
// Set by the factory to the engine built last. The processor owns that engine, so the pointer
// dangles once the processor is gone, and a test that makes a second processor reads the second
// one's engine from then on.
testeng::GainEngine* lastEngine = nullptr;

// The function takes nothing but the descriptor, so the latency reaches the factory through
// testLatency, read when the engine is built. The default gain of 1 lets tests expect the input
// unchanged.
void describeTestProduct (ov::ProductDescriptor& d)
{
    d.params = { ov::ParamSpec::number ("gain", "Gain", -2, 2, 1), ov::ParamSpec::toggle ("bypass", "Bypass", false) };
    d.bypassParamId = "bypass";
    d.createEngine = [] {
        auto e = std::make_unique<testeng::GainEngine> (testLatency);
        lastEngine = e.get();
        return std::unique_ptr<ov::Engine> (std::move (e));
    };
}

/** The same product with an engine that announces a latency bound, so that its latency may change. */
void describeMovingProduct (ov::ProductDescriptor& d)
{
    // Keeps the parameters and replaces the factory alone. The latencies tried with this product,
    // 77 and 227, lie below the bound of 4096.
    describeTestProduct (d);
    d.createEngine = [] {
        auto e = std::make_unique<testeng::GainEngine> (testLatency);
        e->latencyBound = 4096;
        lastEngine = e.get();
        return std::unique_ptr<ov::Engine> (std::move (e));
    };
}

// A processor ready to play. The order in the constructor counts: testLatency has to be set before
// the engine is built, and the channels, rate and block size before the processor is prepared.
struct Shell
{
    explicit Shell (int latency, double rate = 48000.0, int block = 512,
                    void (*build) (ov::ProductDescriptor&) = &describeTestProduct)
    {
        testLatency = latency;
        proc = std::make_unique<ov::ShellProcessor> (build);
        proc->setPlayConfigDetails (2, 2, rate, block);
        proc->prepareToPlay (rate, block);
    }
    // Takes a plain value and hands it on in the 0..1 form the host call expects. The id must name
    // a parameter of the product, since an unknown one gives a null pointer.
    void set (const char* id, float plain)
    {
        auto* p = proc->getParameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
    /** Runs a stereo signal through in blocks of the given size; returns channel 0 and checks channel 1 matches. */
    std::vector<float> run (const std::vector<float>& in, int block)
    {
        std::vector<float> out;
        juce::MidiBuffer midi;
        for (size_t off = 0; off < in.size(); off += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, in.size() - off);
            juce::AudioBuffer<float> b (2, n);
            b.copyFrom (0, 0, in.data() + off, n);
            b.copyFrom (1, 0, in.data() + off, n);
            proc->processBlock (b, midi);
            for (int i = 0; i < n; ++i)
                out.push_back (b.getSample (0, i));
        }
        return out;
    }
    std::unique_ptr<ov::ShellProcessor> proc;
};

struct FakeHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> pos;
    juce::Optional<PositionInfo> getPosition() const override { return pos; }
};
} // namespace

TEST (Shell, HostInfoFromThePlayHead)
{
    struct Case
    {
        const char* what;
        juce::Optional<double> bpm;
        juce::Optional<double> ppq;
        juce::Optional<juce::AudioPlayHead::TimeSignature> sig;
        double wantBpm;
        bool wantHasBpm, wantHasPos;
        int wantNum, wantDen;
    };
    using TS = juce::AudioPlayHead::TimeSignature;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each field is judged alone and a refused one falls back: the tempo to 120 with hasBpm false,
    // the metre to 4/4. A tempo of 1 is refused although it is positive, 5/6 and 65/4 are refused
    // while 7/8 stays, and a position counts without a tempo.
    const Case cases[] = {
        { "tempo 1", 1.0, {}, {}, 120.0, false, false, 4, 4 },
        { "negative tempo", -90.0, {}, {}, 120.0, false, false, 4, 4 },
        { "nan tempo", nan, {}, {}, 120.0, false, false, 4, 4 },
        { "good tempo", 133.0, {}, {}, 133.0, true, false, 4, 4 },
        { "7/8", {}, {}, TS { 7, 8 }, 120.0, false, false, 7, 8 },
        { "5/6", {}, {}, TS { 5, 6 }, 120.0, false, false, 4, 4 },
        { "65/4", {}, {}, TS { 65, 4 }, 120.0, false, false, 4, 4 },
        { "position without tempo", {}, 12.5, {}, 120.0, false, true, 4, 4 },
        { "nan position", {}, nan, {}, 120.0, false, false, 4, 4 },
    };
    Shell shell (0);
    FakeHead head;
    shell.proc->setPlayHead (&head);
    for (const auto& c : cases)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (c.bpm);
        info.setPpqPosition (c.ppq);
        info.setTimeSignature (c.sig);
        info.setIsPlaying (true);
        head.pos = info;
        const auto h = shell.proc->readHostInfo();
        EXPECT_EQ (h.bpm, c.wantBpm) << c.what;
        EXPECT_EQ (h.hasBpm, c.wantHasBpm) << c.what;
        EXPECT_EQ (h.hasPosition, c.wantHasPos) << c.what;
        EXPECT_EQ (h.timeSigNumerator, c.wantNum) << c.what;
        EXPECT_EQ (h.timeSigDenominator, c.wantDen) << c.what;
        EXPECT_TRUE (h.playing) << c.what;
    }
    head.pos = {};
    const auto none = shell.proc->readHostInfo();
    EXPECT_EQ (none.bpm, 120.0);
    EXPECT_FALSE (none.playing);
    // The head was declared after the shell and is destroyed before it, so the processor must let
    // go of it first.
    shell.proc->setPlayHead (nullptr);
}

TEST (Shell, BypassCrossfadeReachesTheAlignedInputOnSample961AndReturns)
{
    Shell shell (128);
    shell.set ("gain", 0.0f); // the engine outputs silence, so the output is the dry part alone
    const std::vector<float> dc (4096, 1.0f);
    // Fills the 128 samples of delay with ones; otherwise the fade would begin on zeros and the
    // steps below could not be read.
    shell.run (dc, 256);
    shell.set ("bypass", 1.0f);
    const auto on = shell.run (std::vector<float> (2048, 1.0f), 256);
    // The fade is linear over 960 samples, 20 ms at 48 kHz: output i is (i + 1) / 960, so sample 0
    // is 1/960 and sample 958 is 959/960, still below 1. At sample 960 the input must come through
    // exactly, not within a rounding error.
    EXPECT_FLOAT_EQ (on[0], 1.0f / 960.0f);
    for (int i = 1; i < 958; ++i)
        ASSERT_NEAR (on[(size_t) i] - on[(size_t) i - 1], 1.0f / 960.0f, 1e-6f) << i;
    EXPECT_LT (on[958], 1.0f);
    EXPECT_EQ (on[960], 1.0f);
    EXPECT_EQ (on[2047], 1.0f);

    shell.set ("bypass", 0.0f);
    const auto off = shell.run (std::vector<float> (2048, 1.0f), 256);
    EXPECT_NEAR (off[0], 1.0f - 1.0f / 960.0f, 1e-6f);
    EXPECT_EQ (off[960], 0.0f);
}

TEST (Shell, BypassedOutputIsTheInputDelayedByTheLatencyForAnyBlockSize)
{
    const auto in = testsig::noise (5000);
    for (int block : { 1, 7, 64, 128, 500, 512 })
    {
        // A new shell for each block size, so the delay starts empty and the first 128 outputs are
        // exactly 0.
        Shell shell (128);
        shell.set ("bypass", 1.0f);
        shell.proc->prepareToPlay (48000.0, 512); // the fade starts at the bypass position
        const auto out = shell.run (in, block);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out[i], i < 128 ? 0.0f : in[i - 128]) << "block " << block << " sample " << i;
    }
    {
        Shell shell (0);
        shell.set ("bypass", 1.0f);
        shell.proc->prepareToPlay (48000.0, 512);
        const auto out = shell.run (in, 64);
        EXPECT_EQ (out, in); // latency 0: the dry copy is the input itself
    }
}

// The engine's latency changes with no prepare (a module added to the chain in the standalone
// program): the bypassed output follows it, moving behind a short crossfade while it is heard
// and at once while it is not.
TEST (Shell, BypassFollowsTheLatencyTheEngineReportsNow)
{
    const auto in = testsig::sine (1000.0, 48000.0, 24000, 0.5);
    // The yardstick for a click. The sine moves by at most about 0.065 per sample, while a hard
    // jump from a delay of 77 to one of 227, a little over three periods of 48 samples, could step
    // by about 0.32.
    const float ownStep = testsig::largestStep (in);
    for (const bool heard : { true, false })
    {
        Shell shell (77, 48000.0, 256, &describeMovingProduct);
        shell.set ("bypass", heard ? 1.0f : 0.0f);
        shell.proc->prepareToPlay (48000.0, 256); // the fade starts at the bypass position

        std::vector<float> out = shell.run (std::vector<float> (in.begin(), in.begin() + 4096), 256);
        lastEngine->fixedLatency = 90 + 137;
        if (! heard)
            shell.set ("bypass", 1.0f);
        const auto rest = shell.run (std::vector<float> (in.begin() + 4096, in.end()), 256);
        out.insert (out.end(), rest.begin(), rest.end());

        if (heard)
        {
            for (size_t i = 77; i < 4096; ++i)
                ASSERT_EQ (out[i], in[i - 77]) << i;
        }
        // Moved within about 10 ms (480 samples) with no step larger than the sine's own; or at
        // once, so that the bypass switched on after the change (20 ms) lands on the new latency.
        const size_t settled = 4096 + (heard ? 490 : 970);
        for (size_t i = settled; i < in.size(); ++i)
            ASSERT_EQ (out[i], in[i - 227]) << "heard " << heard << " sample " << i;
        if (heard)
        {
            EXPECT_LT (testsig::largestStep (out, 4000, 5000), ownStep * 1.05f);
        }
    }
}

TEST (Shell, BlocksLongerThanAnnouncedAreStillAligned)
{
    // Prepared for 256 and then given 3000 samples in a single call; the delay must still be 128
    // throughout.
    Shell shell (128, 48000.0, 256);
    shell.set ("bypass", 1.0f);
    shell.proc->prepareToPlay (48000.0, 256);
    const auto in = testsig::noise (3000);
    const auto out = shell.run (in, 3000);
    for (size_t i = 128; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i - 128]) << i;
}

TEST (Shell, MonoInputIsWidened)
{
    testLatency = 0;
    ov::ShellProcessor proc (&describeTestProduct);
    auto layout = proc.getBusesLayout();
    // The input bus alone becomes mono, so the buffer keeps two channels and the second has no
    // input of its own. It is cleared below, so that a match has to come from copying the first.
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (proc.setBusesLayout (layout));
    proc.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> b (2, 256);
    const auto in = testsig::noise (256);
    b.copyFrom (0, 0, in.data(), 256);
    b.clear (1, 0, 256);
    juce::MidiBuffer midi;
    proc.processBlock (b, midi);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (b.getSample (0, i), in[(size_t) i]);
        ASSERT_EQ (b.getSample (1, i), in[(size_t) i]);
    }
}

TEST (Shell, NonFiniteEngineOutputLeavesAsZeroAndIsNotMetered)
{
    Shell shell (0);
    lastEngine->writeNaN = true;
    const auto out = shell.run (std::vector<float> (64, 0.25f), 64);
    // The bad sample becomes 0 and its neighbour is kept. A single NaN in the sum would make the
    // whole RMS NaN, so it must be gone before metering.
    EXPECT_EQ (out[10], 0.0f);
    EXPECT_EQ (out[11], 0.25f);
    EXPECT_FLOAT_EQ (shell.proc->peakLevel.exchange (0.0f), 0.25f);
    EXPECT_TRUE (std::isfinite (shell.proc->rmsLevel.load()));
}

TEST (Shell, PeakIsHeldUntilReadOnce)
{
    Shell shell (0);
    shell.run (std::vector<float> (256, 0.8f), 256);
    shell.run (std::vector<float> (256, 0.0f), 256);
    // The exchange reads the peak and resets it in one step. The 0.8 outlives the silent block
    // after it because it had not been read yet; the second read then finds 0.
    EXPECT_FLOAT_EQ (shell.proc->peakLevel.exchange (0.0f), 0.8f);
    shell.run (std::vector<float> (256, 0.0f), 256);
    EXPECT_EQ (shell.proc->peakLevel.exchange (0.0f), 0.0f);
    EXPECT_EQ (shell.proc->rmsLevel.load(), 0.0f);
}

TEST (Shell, ReportsTheEngineLatencyAndTicksIdle)
{
    {
        testLatency = 0;
        ov::ShellProcessor unprepared (&describeTestProduct);
        unprepared.timerCallback();
        EXPECT_EQ (lastEngine->idles, 0); // nothing before the first prepare
    }
    Shell shell (77);
    EXPECT_EQ (shell.proc->getLatencySamples(), 77);
    EXPECT_EQ (lastEngine->idles, 0);
    shell.set ("gain", 0.5f);
    lastEngine->fixedLatency = 90;
    // The tick is where the shell picks up the engine's new latency of 90, with no prepare in
    // between.
    shell.proc->timerCallback();
    EXPECT_EQ (shell.proc->getLatencySamples(), 90);
    EXPECT_EQ (lastEngine->idles, 1);
    EXPECT_EQ (lastEngine->idleGain, 0.5f); // with the current parameter values
    shell.proc->timerCallback();
    EXPECT_EQ (lastEngine->idles, 2);
}

TEST (Shell, NonFiniteParameterValuesReachTheEngineAsDefaults)
{
    Shell shell (0);
    // A host writing a NaN straight into the parameter.
    auto* raw = shell.proc->getParameters().getRawParameterValue ("gain");
    raw->store (std::numeric_limits<float>::quiet_NaN());
    // A NaN that reached the engine's output would leave as 0, since non-finite samples are
    // replaced, so 0.5 shows that the default gain was used.
    const auto out = shell.run (std::vector<float> (64, 0.5f), 64);
    EXPECT_EQ (out[10], 0.5f); // default gain 1
}

TEST (Shell, BlocksBeforeTheFirstPrepareAreSilentAndReachNoEngine)
{
    // Some hosts process once before preparing. Nothing is sized then (the dry ring, the dry
    // copy): the block leaves silent, the engine is not called and the meters stay at rest.
    testLatency = 32;
    ov::ShellProcessor proc (&describeTestProduct);
    proc.setPlayConfigDetails (2, 2, 48000.0, 256);
    juce::MidiBuffer midi;
    for (int n : { 256, 1, 1000 })
    {
        juce::AudioBuffer<float> b (2, n);
        // Filled with 0.5, so that silence has to be written and is not just left over.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, n);
        proc.processBlock (b, midi);
        EXPECT_EQ (b.getMagnitude (0, n), 0.0f) << n;
    }
    EXPECT_EQ (lastEngine->blocks, 0);
    EXPECT_EQ (proc.peakLevel.load(), 0.0f);
    EXPECT_FALSE (proc.isPrepared());

    proc.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> b (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, 256);
    proc.processBlock (b, midi);
    EXPECT_EQ (lastEngine->blocks, 1);
    EXPECT_FLOAT_EQ (b.getSample (0, 100), 0.5f);
}

TEST (Shell, TheOneProgramIsNamed)
{
    Shell shell (0);
    ASSERT_EQ (shell.proc->getNumPrograms(), 1);
    EXPECT_EQ (shell.proc->getProgramName (0), "Default");
}
