#pragma once

#include "OvVst3Sdk.h"

#include <array>
#include <atomic>

namespace ov
{

/** Stands in front of the plug-in's VST3 component and hands every process call on in pieces no
    longer than the largest block the host announced in setupProcessing. The component's own
    buffers are sized from that announcement, so a host that sends more samples than it promised
    would otherwise have them written past their ends. Everything else is passed through; other
    interfaces are answered by the component itself. */
class Vst3BlockGuard : public Steinberg::Vst::IComponent, public Steinberg::Vst::IAudioProcessor
{
public:
    /** Buses and channels per bus a split call can carry; a call with more is passed on whole. */
    static constexpr int maxBuses = 8;
    static constexpr int maxChannels = 16;

    /** Takes a reference to the component; it must also be an IAudioProcessor. */
    explicit Vst3BlockGuard (Steinberg::Vst::IComponent* component);
    virtual ~Vst3BlockGuard();

    /** The block size the component was last set up for. */
    Steinberg::int32 announcedBlock() const noexcept { return maxBlock.load(); }

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase and IComponent
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;
    Steinberg::tresult PLUGIN_API getControllerClassId (Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode (Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo (Steinberg::Vst::RoutingInfo& inInfo, Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                               Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                     Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

private:
    /** Channel pointers of one side (inputs or outputs) of one piece, moved along the block. */
    struct Side
    {
        std::array<Steinberg::Vst::AudioBusBuffers, maxBuses> buses {};
        std::array<std::array<void*, maxChannels>, maxBuses> channels {};
        bool fits (const Steinberg::Vst::AudioBusBuffers* from, Steinberg::int32 count) const noexcept;
        void point (const Steinberg::Vst::AudioBusBuffers* from, Steinberg::int32 count, Steinberg::int32 offset, bool doubles) noexcept;
    };

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    std::atomic<Steinberg::uint32> refs { 1 };
    std::atomic<Steinberg::int32> maxBlock { 1024 };
    Side ins, outs;
    Steinberg::Vst::ProcessContext pieceContext {};
};

} // namespace ov
