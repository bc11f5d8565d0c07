/*
 * Cuts a process call longer than the accepted block size into consecutive pieces and forwards the
 * component and processor calls to the wrapped object. setupProcessing stores the limit in the
 * atomic maxBlock, which process reads. For a long call, process checks both sides with
 * Side::fits, then has Side::point aim the pointer tables at each piece's samples before the
 * component runs. The tables and pieceContext are members, so they need no allocation while
 * processing, but they serve one process call at a time. The processor calls have no null check,
 * so that interface must exist.
 */
#include "OvVst3BlockGuard.h"

#include "OvVst3Refs.h"
#include "../OvBlockPieces.h"

#include <algorithm>

namespace ov
{

using namespace Steinberg;

// Holds two references to the wrapped object, one per interface, both dropped in the destructor.
// The guard's own count starts at 1, which belongs to whoever created it.
Vst3BlockGuard::Vst3BlockGuard (Vst::IComponent* c) : component (c)
{
    component->addRef();
    processor = queryFrom<Vst::IAudioProcessor> (component);
}

Vst3BlockGuard::~Vst3BlockGuard()
{
    releaseIf (processor);
    component->release();
}

tresult PLUGIN_API Vst3BlockGuard::queryInterface (const TUID wanted, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    // Both bases derive from FUnknown, so a cast straight to it would be ambiguous. FUnknown is
    // answered through the IComponent base, which gives the same pointer on each query, as COM
    // identity requires.
    if (FUnknownPrivate::iidEqual (wanted, FUnknown::iid) || FUnknownPrivate::iidEqual (wanted, IPluginBase::iid)
        || FUnknownPrivate::iidEqual (wanted, Vst::IComponent::iid))
    {
        addRef();
        *obj = static_cast<Vst::IComponent*> (this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual (wanted, Vst::IAudioProcessor::iid))
    {
        if (processor == nullptr)
            return noInterface (obj);
        addRef();
        *obj = static_cast<Vst::IAudioProcessor*> (this);
        return kResultOk;
    }
    // An interface obtained here belongs to the component, so its references count there and do
    // not keep the guard alive.
    return component->queryInterface (wanted, obj);
}

uint32 PLUGIN_API Vst3BlockGuard::addRef()
{
    return ++refs;
}

uint32 PLUGIN_API Vst3BlockGuard::release()
{
    // The count is kept in a local because the member is gone after the delete.
    const auto left = --refs;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API Vst3BlockGuard::initialize (FUnknown* context) { return component->initialize (context); }
tresult PLUGIN_API Vst3BlockGuard::terminate() { return component->terminate(); }
tresult PLUGIN_API Vst3BlockGuard::getControllerClassId (TUID classId) { return component->getControllerClassId (classId); }
tresult PLUGIN_API Vst3BlockGuard::setIoMode (Vst::IoMode mode) { return component->setIoMode (mode); }

int32 PLUGIN_API Vst3BlockGuard::getBusCount (Vst::MediaType type, Vst::BusDirection dir)
{
    return component->getBusCount (type, dir);
}

tresult PLUGIN_API Vst3BlockGuard::getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus)
{
    return component->getBusInfo (type, dir, index, bus);
}

tresult PLUGIN_API Vst3BlockGuard::getRoutingInfo (Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo)
{
    return component->getRoutingInfo (inInfo, outInfo);
}

tresult PLUGIN_API Vst3BlockGuard::activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state)
{
    return component->activateBus (type, dir, index, state);
}

tresult PLUGIN_API Vst3BlockGuard::setActive (TBool state) { return component->setActive (state); }
tresult PLUGIN_API Vst3BlockGuard::setState (IBStream* state) { return component->setState (state); }
tresult PLUGIN_API Vst3BlockGuard::getState (IBStream* state) { return component->getState (state); }

tresult PLUGIN_API Vst3BlockGuard::setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                                       Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API Vst3BlockGuard::getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr)
{
    return processor->getBusArrangement (dir, index, arr);
}

tresult PLUGIN_API Vst3BlockGuard::canProcessSampleSize (int32 symbolicSampleSize)
{
    return processor->canProcessSampleSize (symbolicSampleSize);
}

uint32 PLUGIN_API Vst3BlockGuard::getLatencySamples() { return processor->getLatencySamples(); }

tresult PLUGIN_API Vst3BlockGuard::setupProcessing (Vst::ProcessSetup& setup)
{
    // The component decides first: a refused setup, or one without a positive size, leaves the
    // earlier limit in force.
    const auto result = processor->setupProcessing (setup);
    if (result == kResultOk && setup.maxSamplesPerBlock > 0)
        maxBlock = setup.maxSamplesPerBlock;
    return result;
}

tresult PLUGIN_API Vst3BlockGuard::setProcessing (TBool state) { return processor->setProcessing (state); }
uint32 PLUGIN_API Vst3BlockGuard::getTailSamples() { return processor->getTailSamples(); }

bool Vst3BlockGuard::Side::fits (const Vst::AudioBusBuffers* from, int32 count) const noexcept
{
    // A null array is accepted when count is 0. Negative counts are refused along with those too
    // large for the fixed arrays that point() fills without checks of its own.
    if (count < 0 || count > maxBuses || (count > 0 && from == nullptr))
        return false;
    for (int32 b = 0; b < count; ++b)
        if (from[b].numChannels < 0 || from[b].numChannels > maxChannels)
            return false;
    return true;
}

void Vst3BlockGuard::Side::point (const Vst::AudioBusBuffers* from, int32 count, int32 offset, bool doubles) noexcept
{
    // Rebuilds the entries from the host's own pointers for each piece, so offsets never add up
    // from piece to piece and the host's bus structures stay unchanged.
    for (int32 b = 0; b < count; ++b)
    {
        auto& bus = buses[(size_t) b];
        bus.numChannels = from[b].numChannels;
        bus.silenceFlags = from[b].silenceFlags;
        auto& ptrs = channels[(size_t) b];
        for (int32 ch = 0; ch < bus.numChannels; ++ch)
        {
            // The offset counts samples, not bytes: 512 moves a double pointer by 4096 bytes and a
            // float pointer by 2048. A null channel stays null, since adding the offset would turn
            // it into an invalid address that no longer tests as null.
            if (doubles)
                ptrs[(size_t) ch] = from[b].channelBuffers64 != nullptr && from[b].channelBuffers64[ch] != nullptr
                                        ? from[b].channelBuffers64[ch] + offset : nullptr;
            else
                ptrs[(size_t) ch] = from[b].channelBuffers32 != nullptr && from[b].channelBuffers32[ch] != nullptr
                                        ? from[b].channelBuffers32[ch] + offset : nullptr;
        }
        // A bus without channel buffers stays without them.
        const bool none = doubles ? from[b].channelBuffers64 == nullptr : from[b].channelBuffers32 == nullptr;
        // The 32 and 64 bit pointers share a union in AudioBusBuffers, so clearing one clears
        // both.
        if (none)
            bus.channelBuffers32 = nullptr;
        else if (doubles)
            bus.channelBuffers64 = reinterpret_cast<Vst::Sample64**> (ptrs.data());
        else
            bus.channelBuffers32 = reinterpret_cast<Vst::Sample32**> (ptrs.data());
    }
}

tresult PLUGIN_API Vst3BlockGuard::process (Vst::ProcessData& data)
{
    // Read once, so that the test and the cutting below use the same limit even if another thread
    // stores a new one meanwhile.
    const int32 limit = maxBlock.load();
    if (data.numSamples <= limit || limit <= 0)
        return processor->process (data);
    // Checked before the first piece, so a refused call reaches the component not at all rather
    // than in part.
    if (! ins.fits (data.inputs, data.numInputs) || ! outs.fits (data.outputs, data.numOutputs))
        return kResultFalse;

    const bool doubles = data.symbolicSampleSize == Vst::kSample64;
    // A shallow copy: the mode, sample size and bus counts hold for all pieces, and the fields
    // that differ are set again for each one.
    Vst::ProcessData piece = data;
    piece.inputs = data.numInputs > 0 ? ins.buses.data() : nullptr;
    piece.outputs = data.numOutputs > 0 ? outs.buses.data() : nullptr;
    if (data.processContext != nullptr)
    {
        // The times are moved on in a copy, which leaves the host's context as it was.
        pieceContext = *data.processContext;
        piece.processContext = &pieceContext;
    }

    tresult result = kResultOk;
    inPieces (data.numSamples, limit, [&] (int32 offset, int32 n) {
        piece.numSamples = n;
        const bool first = offset == 0;
        // With 1000 samples, a piece of 488 at offset 512 ends at 1000 and is the last; a piece of
        // 512 at offset 0 is only the first.
        const bool last = offset + piece.numSamples >= data.numSamples;
        // Changes and events arrive with the first piece; what the component sends back leaves
        // with the last one.
        piece.inputParameterChanges = first ? data.inputParameterChanges : nullptr;
        piece.inputEvents = first ? data.inputEvents : nullptr;
        piece.outputParameterChanges = last ? data.outputParameterChanges : nullptr;
        piece.outputEvents = last ? data.outputEvents : nullptr;
        ins.point (data.inputs, data.numInputs, offset, doubles);
        outs.point (data.outputs, data.numOutputs, offset, doubles);
        if (data.processContext != nullptr && ! first)
        {
            // Times are counted from the block's start, not from the previous piece, so rounding
            // cannot build up. A block starting at sample 48000 gives 48512 for the piece at
            // offset 512. The musical position moves only if the host marked both it and the tempo
            // valid; otherwise it keeps the host's value.
            const auto& start = *data.processContext;
            pieceContext.projectTimeSamples = start.projectTimeSamples + offset;
            pieceContext.continousTimeSamples = start.continousTimeSamples + offset;
            if ((start.state & Vst::ProcessContext::kTempoValid) != 0 && start.sampleRate > 0.0
                && (start.state & Vst::ProcessContext::kProjectTimeMusicValid) != 0)
                pieceContext.projectTimeMusic = start.projectTimeMusic + quartersIn (offset, start.sampleRate, start.tempo);
        }
        // A failing piece does not end the loop, so the later pieces are still processed and the
        // last piece's output queues are still handed over. The caller gets the latest result that
        // was not kResultOk.
        const auto r = processor->process (piece);
        if (r != kResultOk)
            result = r;
    });
    return result;
}

} // namespace ov
