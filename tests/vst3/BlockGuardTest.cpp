/*
 * Feeds host blocks of various lengths through ov::Vst3BlockGuard and checks how they reach the
 * component behind it. A Block holds the buffers, context and change lists of one host call,
 * announce() sets the largest block size, and the guard then calls RecordingComponent, which logs
 * each piece and writes a running ramp to the output. The tests compare that log and the ramp with
 * the expected split. The component also counts references, so each test can release the guard and
 * check that the count is back at its starting value.
 */
#include "OvVst3BlockGuard.h"

#include <pluginterfaces/vst/ivstmessage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Steinberg;

namespace
{
/** A component that writes input + its own running sample count to the output and records
    every call it gets, so that a test sees how a host's block reached it. */
class RecordingComponent : public Vst::IComponent, public Vst::IAudioProcessor, public Vst::IConnectionPoint
{
public:
    // What one process() call was given; projectTime is -1 when the call came without a process
    // context.
    struct Call
    {
        int32 numSamples;
        bool hadInputChanges, hadOutputChanges;
        int64 projectTime;
    };
    std::vector<Call> calls;
    // Carries on from one call to the next, so the pieces of a split block form one unbroken ramp
    // in the output.
    int64 count = 0;
    // Starts at 1 for the test's own hold, so a return to 1 means that whatever the guard took has
    // been given back.
    int refs = 1;
    bool processes = true; ///< whether it answers for IAudioProcessor

    // Each cast picks the base whose address the caller expects, since the three interfaces are
    // separate bases of this class. FUnknown is a base of all three, so it is answered through
    // IComponent. With processes false, a request for IAudioProcessor falls through to the
    // refusal, which nulls the pointer and leaves refs alone.
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (processes && FUnknownPrivate::iidEqual (wanted, Vst::IAudioProcessor::iid))
            *obj = static_cast<Vst::IAudioProcessor*> (this);
        else if (FUnknownPrivate::iidEqual (wanted, Vst::IConnectionPoint::iid))
            *obj = static_cast<Vst::IConnectionPoint*> (this);
        else if (FUnknownPrivate::iidEqual (wanted, Vst::IComponent::iid) || FUnknownPrivate::iidEqual (wanted, FUnknown::iid))
            *obj = static_cast<Vst::IComponent*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        ++refs;
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++refs; }
    uint32 PLUGIN_API release() override { return (uint32) --refs; } // lives on the test's stack

    tresult PLUGIN_API initialize (FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    tresult PLUGIN_API getControllerClassId (TUID) override { return kResultOk; }
    tresult PLUGIN_API setIoMode (Vst::IoMode) override { return kResultOk; }
    int32 PLUGIN_API getBusCount (Vst::MediaType, Vst::BusDirection) override { return 1; }
    tresult PLUGIN_API getBusInfo (Vst::MediaType, Vst::BusDirection, int32, Vst::BusInfo&) override { return kResultOk; }
    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kResultOk; }
    tresult PLUGIN_API activateBus (Vst::MediaType, Vst::BusDirection, int32, TBool) override { return kResultOk; }
    tresult PLUGIN_API setActive (TBool) override { return kResultOk; }
    tresult PLUGIN_API setState (IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState (IBStream*) override { return kResultOk; }

    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement*, int32, Vst::SpeakerArrangement*, int32) override { return kResultOk; }
    tresult PLUGIN_API getBusArrangement (Vst::BusDirection, int32, Vst::SpeakerArrangement&) override { return kResultOk; }
    tresult PLUGIN_API canProcessSampleSize (int32) override { return kResultOk; }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup&) override { return kResultOk; }
    tresult PLUGIN_API setProcessing (TBool) override { return kResultOk; }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        // Recorded before any audio is written, and count moves on only after the loops, so both
        // channels of a piece get the same offsets.
        calls.push_back ({ data.numSamples, data.inputParameterChanges != nullptr, data.outputParameterChanges != nullptr,
                           data.processContext != nullptr ? data.processContext->projectTimeSamples : -1 });
        for (int32 ch = 0; ch < data.outputs[0].numChannels; ++ch)
            for (int32 i = 0; i < data.numSamples; ++i)
                data.outputs[0].channelBuffers32[ch][i] = data.inputs[0].channelBuffers32[ch][i] + (float) (count + i);
        count += data.numSamples;
        return kResultOk;
    }

    tresult PLUGIN_API connect (Vst::IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify (Vst::IMessage*) override { return kResultOk; }
};

/** Some non-null stand-in for the host's parameter change lists (never dereferenced here). */
Vst::IParameterChanges* marker (int k) { return reinterpret_cast<Vst::IParameterChanges*> (static_cast<intptr_t> (0x1000 * k)); }

// The data struct points at members of this same object, so a Block has to stay where it was
// built: a copy would still point into the original.
struct Block
{
    std::vector<float> in[2], out[2];
    float* inPtrs[2];
    float* outPtrs[2];
    Vst::AudioBusBuffers inBus, outBus;
    Vst::ProcessContext context {};
    Vst::ProcessData data;

    explicit Block (int n)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            in[ch].resize ((size_t) n);
            out[ch].assign ((size_t) n + 8, -1.0f); // the tail past n must stay untouched
            // The two channels get different constants, 1000000 and 2000000, so swapped channels
            // would show. Adding a sample index up to 999 stays exact in a float.
            for (int i = 0; i < n; ++i)
                in[ch][(size_t) i] = (float) (ch + 1) * 1000000.0f;
            // Taken after the vectors have their final size, as a later resize could move the
            // storage.
            inPtrs[ch] = in[ch].data();
            outPtrs[ch] = out[ch].data();
        }
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inPtrs;
        outBus.channelBuffers32 = outPtrs;
        context.projectTimeSamples = 5000;
        data.numSamples = n;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = marker (1);
        data.outputParameterChanges = marker (2);
        data.processContext = &context;
    }
};

// A failed ASSERT here returns from this helper only; the calling test carries on.
void announce (Vst::IAudioProcessor& p, int32 block)
{
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, 48000.0 };
    ASSERT_EQ (p.setupProcessing (setup), kResultOk);
}
} // namespace

TEST (Vst3BlockGuard, LongBlocksArriveInAnnouncedPiecesAndComeOutWhole)
{
    struct Case { int32 announced, block; std::vector<int32> pieces; };
    const Case cases[] = {
        { 256, 256, { 256 } },
        { 256, 100, { 100 } },
        { 256, 257, { 256, 1 } },
        { 256, 1000, { 256, 256, 256, 232 } },
        { 1, 3, { 1, 1, 1 } },
    };
    for (const auto& c : cases)
    {
        // A fresh component for each case, so its count starts at 0 and its call log is empty.
        RecordingComponent inner;
        auto* guard = new ov::Vst3BlockGuard (&inner);
        announce (*guard, c.announced);
        Block b (c.block);
        ASSERT_EQ (guard->process (b.data), kResultOk);

        std::vector<int32> got;
        for (const auto& call : inner.calls)
            got.push_back (call.numSamples);
        EXPECT_EQ (got, c.pieces) << c.announced << " announced, block " << c.block;
        // Input changes with the first piece, output changes with the last, the song position
        // moving on with each piece.
        int64 at = 5000;
        // For 1000 samples in pieces of 256 the expected positions are 5000, 5256, 5512 and 5768.
        // An unsplit block has a single call that is both first and last, so it must carry both
        // change lists.
        for (size_t k = 0; k < inner.calls.size(); ++k)
        {
            EXPECT_EQ (inner.calls[k].hadInputChanges, k == 0);
            EXPECT_EQ (inner.calls[k].hadOutputChanges, k + 1 == inner.calls.size());
            EXPECT_EQ (inner.calls[k].projectTime, at);
            at += inner.calls[k].numSamples;
        }
        // Every sample written once, in place, from its own input; nothing past the block.
        for (int ch = 0; ch < 2; ++ch)
        {
            // Sample 300 of the second channel, with 256 announced, is index 44 of the second
            // piece: 2000000 + 256 + 44 = 2000300.
            for (int i = 0; i < c.block; ++i)
                ASSERT_EQ (b.out[ch][(size_t) i], (float) (ch + 1) * 1000000.0f + (float) i) << "channel " << ch << ", sample " << i;
            // The component writes only values of 1000000 and up, so a -1 here was never
            // overwritten.
            for (int i = c.block; i < c.block + 8; ++i)
                ASSERT_EQ (b.out[ch][(size_t) i], -1.0f);
        }
        guard->release();
        EXPECT_EQ (inner.refs, 1) << "the guard let go of every reference it took";
    }
}

TEST (Vst3BlockGuard, AnswersForTheComponentAndPassesOtherInterfacesThrough)
{
    RecordingComponent inner;
    auto* guard = new ov::Vst3BlockGuard (&inner);
    void* got = nullptr;
    ASSERT_EQ (guard->queryInterface (Vst::IAudioProcessor::iid, &got), kResultOk);
    EXPECT_EQ (got, static_cast<Vst::IAudioProcessor*> (guard));
    static_cast<FUnknown*> (got)->release();
    ASSERT_EQ (guard->queryInterface (Vst::IComponent::iid, &got), kResultOk);
    EXPECT_EQ (got, static_cast<Vst::IComponent*> (guard));
    static_cast<FUnknown*> (got)->release();
    ASSERT_EQ (guard->queryInterface (Vst::IConnectionPoint::iid, &got), kResultOk);
    // This pointer belongs to the component itself, so the release below lowers the component's
    // own count.
    EXPECT_EQ (got, static_cast<Vst::IConnectionPoint*> (&inner));
    static_cast<FUnknown*> (got)->release();

    // A setup the component refuses, or one without a size, leaves the last good one standing.
    announce (*guard, 64);
    // The result of this call is left unchecked; what counts is that the announced size stays 64.
    Vst::ProcessSetup none { Vst::kRealtime, Vst::kSample32, 0, 48000.0 };
    guard->setupProcessing (none);
    EXPECT_EQ (guard->announcedBlock(), 64);
    guard->release();
    EXPECT_EQ (inner.refs, 1);
}

TEST (Vst3BlockGuard, AComponentWithoutAProcessorIsNoProcessorThroughTheGuard)
{
    RecordingComponent inner;
    // Set before the guard is built, so that a query made during its construction is already
    // refused.
    inner.processes = false;
    auto* guard = new ov::Vst3BlockGuard (&inner);
    EXPECT_EQ (inner.refs, 2); // the guard's own reference, none kept for a processor
    // Starts out non-null, so the null check below proves that the refusal cleared it.
    void* got = &inner;
    EXPECT_EQ (guard->queryInterface (Vst::IAudioProcessor::iid, &got), kNoInterface);
    EXPECT_EQ (got, nullptr);
    ASSERT_EQ (guard->queryInterface (Vst::IComponent::iid, &got), kResultOk);
    EXPECT_EQ (got, static_cast<Vst::IComponent*> (guard));
    static_cast<FUnknown*> (got)->release();
    guard->release();
    EXPECT_EQ (inner.refs, 1);
}
