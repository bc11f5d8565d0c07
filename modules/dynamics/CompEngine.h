#pragma once

#include "CompLanes.h"
#include "CompLayout.h"
#include "CompVariant.h"
#include "OvEngine.h"
#include "OvLoadMeter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The target of the loops' second build (see Engine::runVariant).
#if defined(__x86_64__)
#define COMP_FUSED_BUILD __attribute__ ((target ("avx2,fma")))
#else
#define COMP_FUSED_BUILD
#endif

namespace comp
{

/** The compressor. It runs a frame of its own: two configurations share its delay lines, and a
    change of model or look-ahead crossfades from the running one to a freshly prepared one over
    20 ms instead of fading the output down. Meters reach the report through a ring of packets. */
class Engine : public ov::Engine
{
public:
    static constexpr int delaySize = 8192;
    static constexpr int delayMask = delaySize - 1;
    static constexpr int packetSlots = 64;
    static constexpr int packetsKept = 48;
    static constexpr int packetSamples = 256;

    Engine();
    ~Engine() override;

    void prepare (double sampleRate, int maxBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer, const float* params, const ov::HostInfo* host) override;
    int latency() override { return latencySamples.load(); }
    int update (const float* params) override;
    void idle (const float*) override {}
    void report (juce::DynamicObject* out) override;
    void setSidechain (const float*, const float*) override {}
    void message (const juce::var& v) override;
    juce::String saveExtra() override { return {}; }
    void processMidi (juce::MidiBuffer&, int, const float*, const ov::HostInfo*) override {}
    void loadExtra (const juce::String&) override {}

    static constexpr int chunkSize = 128;

    /** Whether the engine may stop computing on silence once it has settled (on by default; a
        test turns it off to hear the engine that never sleeps). */
    void allowSleep (bool allowed) noexcept { sleepAllowed = allowed; asleep = asleep && allowed; }
    /** True while the engine is asleep: silence in, silence out, nothing computed but its meters. */
    bool isAsleep() const noexcept { return asleep; }

    /** What one chunk gives every configuration that runs: the controls, and per sample the
        cleaned input, the ramp position t and the glided wet, level and listen values. */
    struct Chunk
    {
        double threshold, ratio, knee, range, linkAmount;
        bool scOn;
        double aRms;
        int dpos;     // delay-line position of the chunk's first sample
        int64_t tick; // hold clock at the chunk's first sample
        Lanes x[chunkSize];
        double t[chunkSize], wet[chunkSize], level[chunkSize], listen[chunkSize];
        int tCount = 0; // the chunk size t was made for
    };

    Settings settingsFor (int model, const float* params, double ratio) const;
    Settings rampSettings (Variant& v, const float* params, double ratio) const;
    /** The first `count` samples of a chunk through configuration v: both output channels and
        each sample's deepest gain. */
    void runVariant (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept;
    /** The first n samples of a chunk of configuration v's sound after the gain element, coloured
        in place; both[i] is sample i's deepest gain. */
    void colourStage (Variant& v, const Settings& s, Lanes* y, const double* both, int n) noexcept;
    static void clearChannel (Channel& c) noexcept;
    static void copyChannel (Channel& to, const Channel& from) noexcept;
    void prepareVariant (Variant& v, const Settings& s, double linkAmount) noexcept;

private:
    void runChunk (float* left, float* right, int n, const float* params) noexcept;

    // The steps of a chunk, in order.

    /** One chunk's controls as read from the parameters, and what follows from them alone. */
    struct Controls
    {
        int m;
        double threshold, ratio, knee, range, linkAmount, lowCut;
        bool bypass, listen;
        double gainTarget, mixTarget; ///< where the output gain (with make-up) and the mix glide to
        int look;
        bool colour;
    };
    Controls readControls (const float* p) noexcept;
    /** The first chunk takes everything at once; a new model or look-ahead starts a crossfade to
        a freshly prepared configuration. */
    void configure (const Controls& c, const float* p) noexcept;
    static void copyVariant (Variant& to, const Variant& from) noexcept;
    /** The side chain's high-pass at a new cut-off. */
    void tuneSideChain (double lowCut) noexcept;
    /** The glides of the chunk and what every configuration reads of it; true when every glide
        is at its target. */
    bool glideChunk (const Controls& c, int n) noexcept;
    /** The cleaned input into the delay lines and the chunk, and the input peaks. */
    void takeInput (const float* left, const float* right, int n) noexcept;
    /** Both configurations while a crossfade lasts, mixed into y. */
    void runVariants (const Settings& sCur, const Settings& sOld, int n, Lanes* y, double* both) noexcept;
    /** What writing a chunk out shows. */
    struct Written
    {
        double deepest = 0.0;  ///< the chunk's deepest gain
        double chunkOut = 0.0; ///< its output peak
        bool broken = false;   ///< a sample was not a number or out of all bounds
    };
    Written writeOut (const Lanes* y, const double* both, float* left, float* right, int n) noexcept;
    /** Memories that are not finite or tiny set to 0, the sample counter started again in time. */
    void repairAll() noexcept;
    /** A broken chunk goes out silent and everything starts again. */
    void recover (float* left, float* right, int n, double outPkBefore) noexcept;
    /** The steps of a chunk while asleep: true (and the chunk done) when nothing wakes the engine
        (its input is silent, the values are those it fell asleep with, the listen switch still
        where it was). */
    bool sleepThrough (float* left, float* right, int n, const float* params) noexcept;
    /** After a chunk that ran: goes to sleep when silence has settled everything. */
    void mayFallAsleep (const float* params, double deepest, double chunkOut) noexcept;
    /** The memory of recent compression after n samples of the given depth. */
    void charge (double depth, int n) noexcept;
    /** The meter packet after n more samples: published once it covers packetSamples. */
    void packMeters (int n) noexcept;
    // Each circuit's loop is built twice on x86-64: for any processor, and for processors with
    // AVX2 and FMA (fused multiply-adds shorten the sample-to-sample recursions); the build is
    // picked once, while the library loads.
    template <bool rms, bool colour>
    void runFeedbackVariant (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept;
    template <bool rms, bool colour>
    COMP_FUSED_BUILD void runFeedbackVariantFma (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept;
    template <bool rms, bool look, bool colour>
    void runVariantInPasses (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept;
    template <bool rms, bool look, bool colour>
    COMP_FUSED_BUILD void runVariantInPassesFma (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept;
    template <bool rms, bool colour>
    void feedbackLoop (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept;
    template <bool rms, bool look, bool colour>
    void loopInPasses (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept;
    int latencyFor (const float* params) const;
    /** The parameter values each read through its spec (one that is not finite as its default). */
    const float* readParams (const float* raw) noexcept;

    const std::vector<ov::ParamSpec> layout;
    std::array<float, comp::paramCount> q {}; ///< the values readParams made for this block
    // The raw values q was read from, and the controls made from q: read and made again only
    // when a value's bits move (or after a prepare).
    std::array<float, comp::paramCount> rawSeen {};
    bool qKept = false, controlsKept = false;
    Controls keptControls {};
    double sampleRate = 48000.0;
    double mix = 1.0, gain = 1.0, byp = 0.0, lis = 0.0;
    double mem = 0.0;
    double xfade = 1.0;
    double sc[5] {};
    double scKey = -1.0;
    double dcA = 0.0;
    double inPk = 0.0, outPk = 0.0, gr = 0.0;
    ov::LoadMeter loadMeter;
    bool ready = false;
    int dpos = 0;
    int meterCount = 0;
    int64_t readIndex = 0;
    int current = 0;
    int64_t tick = 0;
    Variant variants[2];
    std::vector<float> delay[2];
    Chunk chunk {};

    // Sleep on silence.
    bool sleepAllowed = true, asleep = false;
    int quietIn = 0;       ///< samples in a row of silent input (held at a cap)
    double stillFrom[12] {}; ///< the running configuration's detector state at the chunk's start
    std::array<float, comp::paramCount> asleepWith {}; ///< the values the engine fell asleep with
    double memBefore = 0.0; ///< asleep: mem before the last chunk's step
    bool sleptSome = false;

    struct Packet
    {
        std::atomic<float> values[4];
    };
    Packet packets[packetSlots];
    std::atomic<int> latencySamples { 0 };
    std::atomic<int64_t> writeIndex { 0 };
    std::atomic<int> processCount { 0 };
    std::atomic<bool> listenFlag { false };
    std::atomic<float> load { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (Engine)
};

} // namespace comp
