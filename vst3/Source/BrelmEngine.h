#pragma once

#include "BrelmRegistry.h"
#include "OvEngine.h"
#include "dsp/OvDelayTapFade.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace brm
{

/** One module's place in the rack. */
struct RackSlot
{
    std::unique_ptr<ov::Engine> engine;
    int32_t paramOffset = 0;
    int32_t paramCount = 0;
    int32_t bypassIndex = -1;
    float fade = 1.0f;
    /** The chain-edit crossover: 1 = heard in the chain, 0 = its input passes around it. */
    float cross = 1.0f;
    /** +1 joining (or turning back), -1 leaving, 0 steady. */
    int32_t crossDir = 0;
    /** Samples a joining module still runs unheard while its own delay fills; -1 = not measured. */
    int32_t preroll = 0;
};

/** The product's engine: the modules of the chain in order, with input and output gain and a
    blend against the dry signal delayed by the chain's latency. */
class Engine : public ov::Engine
{
public:
    static constexpr int maxChain = 16;
    static constexpr int maxRows = 32; // the width of the module sets
    static constexpr int rackParamCount = 4;

    Engine (double sampleRate = 48000.0, int maxBlock = 512, int channels = 2,
            const juce::StringArray& chain = { "eq", "comp", "sat", "verb", "limit" });
    /** A rack over another set of modules (the tests' own). */
    Engine (std::vector<ModuleSpec> modules, double sampleRate, int maxBlock, int channels,
            const juce::StringArray& chain);
    ~Engine() override;

    void prepare (double sampleRate, int maxBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer, const float* params, const ov::HostInfo* host) override;
    double tailSeconds (const float* params) override;
    int latency() override { return totalLatency(); }
    /** As far as the dry delay of the blend reaches: the chain's latency may change with every edit. */
    int maxLatency() override { return std::max (0, delayLine.getNumSamples() - 1); }
    int update (const float* params) override;
    void idle (const float* params) override;
    void report (juce::DynamicObject* out) override;
    void setSidechain (const float*, const float*) override {}
    void message (const juce::var& v) override;
    juce::String saveExtra() override;
    void processMidi (juce::MidiBuffer&, int, const float*, const ov::HostInfo*) override {}
    void loadExtra (const juce::String& text) override;

    /** Requests a new chain (never on the audio thread). Unknown ids and repeats are skipped. */
    void setOrder (const juce::StringArray& ids);
    /** The latest requested chain. */
    juce::StringArray orderIds() const;
    /** Registry index of a module id (exact match), or -1. */
    int moduleIndex (const juce::String& id) const;
    /** The latency in samples of the modules in the running chain. */
    int totalLatency() const;

    int parameterCount() const noexcept { return paramTotal; }
    const std::vector<ModuleSpec>& modules() const noexcept { return registry; }
    /** The module engine of a registry row (null while its engine is not built). */
    ov::Engine* moduleEngine (int index) const;
    /** The set of registry rows in the running chain. */
    uint32_t runningMask() const noexcept { return activeMask.load(); }

private:
    // A module joining or leaving a running chain crosses over in 10 ms; a joining one first
    // runs unheard for its latency and 10 ms more, so that what it crosses into has settled. A
    // reordered chain dips out in 5 ms, stays out while its modules flush and comes back in 5 ms.
    static constexpr double crossSeconds = 0.01;
    static constexpr double settleSeconds = 0.01;
    static constexpr double dipSeconds = 0.005;

    /** Registry rows in running order: a chain (at most maxChain), or the chain with the modules
        still leaving it. */
    struct Order
    {
        std::array<int32_t, maxRows> rows {};
        int32_t count = 0;
    };

    void processPiece (juce::AudioBuffer<float>& buffer, int c, int n, const float* params, const ov::HostInfo* host);
    void runChain (juce::AudioBuffer<float>& buffer, int c, int n, const float* params, const ov::HostInfo* host);
    void dropLeft();
    void applyEditDip (juce::AudioBuffer<float>& buffer, int c, int n);
    void blendWithDry (juce::AudioBuffer<float>& buffer, int c, int n, float blend);
    void takeOverOrder();
    void applyOrder (const Order& next, bool atDipBottom);
    static bool keepsRelativeOrder (const Order& a, const Order& b, uint32_t aMask, uint32_t bMask);
    static Order mergeKeepingLeavers (const Order& running, const Order& next, uint32_t runMask, uint32_t nextMask);
    uint32_t maskOf (const Order& order) const;
    bool isPrepared() const noexcept { return moduleInput.getNumSamples() > 0; }
    template <typename Fn> void forEachRunning (Fn&& fn) const
    {
        const auto mask = activeMask.load();
        for (size_t i = 0; i < slots.size(); ++i)
            if ((mask >> i) & 1u)
                if (auto* e = slots[i].engine.get())
                    fn (*e, slots[i]);
    }
    template <typename Fn> void forEachRunningIndexed (Fn&& fn) const
    {
        const auto mask = activeMask.load();
        for (size_t i = 0; i < slots.size(); ++i)
            if ((mask >> i) & 1u)
                if (auto* e = slots[i].engine.get())
                    fn (*e, i);
    }

    std::vector<ModuleSpec> registry;
    std::vector<RackSlot> slots;
    int32_t paramTotal = rackParamCount;
    double sampleRate = 48000.0;
    int32_t maxBlock = 512;
    int32_t channels = 2;

    mutable juce::SpinLock orderLock;
    Order pendingOrder, activeOrder;
    std::atomic<bool> orderDirty { false };
    std::atomic<uint32_t> activeMask { 0 };

    // Chain edits while playing (audio thread, but for the two masks): the running order is the
    // chain with the modules still crossing out of it; a joining module runs unheard until its
    // delay holds the signal, then crosses in; a reordered chain dips out and back.
    Order runOrder;
    std::atomic<uint32_t> leavingMask { 0 }; // still run, crossing out: never prepared meanwhile
    std::atomic<uint32_t> prerollMask { 0 }; // in the chain, not heard yet: latency not counted
    float editGain = 1.0f;
    bool editDip = false;
    int32_t editHold = 0; // samples to stay out after a reorder while the modules flush
    ov::DelayTapFade blendTap;
    bool blendFresh = true; // the first piece after prepare takes the latency at once

    juce::AudioBuffer<float> delayLine, moduleInput, dryCopy;
    int32_t writePos = 0;
    float inGain = 1.0f, outGain = 1.0f, blendNow = 1.0f;
    // The gains of the last in and out values seen (0 dB's bits are 0, its gain 1).
    uint32_t inDbBits = 0, outDbBits = 0;
    float inDbGain = 1.0f, outDbGain = 1.0f;
    std::atomic<float> inPeak { 0.0f }, outPeak { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (Engine)
};

/** Makes the rack engine the shell owns: 48 kHz, 512 samples, stereo, the default chain. */
std::unique_ptr<ov::Engine> makeRackEngine();

} // namespace brm
