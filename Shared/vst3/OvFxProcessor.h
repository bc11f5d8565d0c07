#pragma once

#include "OvEngine.h"
#include "OvLoadMeter.h"
#include "OvParam.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

namespace ov::fx
{

/** The common frame of the module engines: double-precision chunks of at most 128 samples,
    sanitised input, a dry signal aligned with the engine's latency, latency changes behind a
    fade, mix / output / bypass glides, fault recovery, meters and message dispatch. */
class Processor : public Engine
{
public:
    static constexpr int chunkSize = 128;
    static constexpr int ringSize = 131072;
    static constexpr int ringMask = ringSize - 1;
    static constexpr int maxLatency = ringSize - 4096;

    Processor (int paramCount, int mixIndex, int outIndex, int bypassIndex);
    ~Processor() override;

    void prepare (double sampleRate, int maxBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer, const float* params, const HostInfo* host) override;
    int latency() override;
    int update (const float* params) override;
    void report (juce::DynamicObject* out) override;
    void setSidechain (const float* left, const float* right) override;
    void message (const juce::var& v) override;

    /** Whether the engine may stop computing on silence once it has settled (on by default; a
        test turns it off to hear the engine that never sleeps). */
    void allowSleep (bool allowed) noexcept { sleepAllowed = allowed; asleep = asleep && allowed; }
    /** True while the engine is asleep: silence in, silence out, nothing computed. */
    bool isAsleep() const noexcept { return asleep; }

protected:
    /** Make state for the current sampleRate. */
    virtual void start() {}
    /** Clear all signal state. */
    virtual void reset() {}
    /** The engine's delay for these values; called once per chunk on the audio thread. */
    virtual int latencyFor (const float* p) { juce::ignoreUnused (p); return 0; }
    /** The parameter values changed. */
    virtual void changed (const float* p) { juce::ignoreUnused (p); }
    /** Process n (1..128) samples in place. */
    virtual void run (double* left, double* right, int n) = 0;
    /** The engine's own report fields. */
    virtual void reportExtra (juce::DynamicObject* out) { juce::ignoreUnused (out); }
    /** The finished float output of a chunk; on a mono bus both pointers are the one channel. */
    virtual void afterOutput (float* left, float* right, int n) { juce::ignoreUnused (left, right, n); }
    /** A page message {type "set", k, v}. */
    virtual void set (const juce::String& key, const juce::var& value) { juce::ignoreUnused (key, value); }
    /** Any other page message. */
    virtual void onMessage (const juce::var& msg) { juce::ignoreUnused (msg); }
    /** True when the engine, fed silence, is at rest: it would give silence and leave its state as
        it is, to within what no listener could tell (1e-6 of full scale on the next sound). The
        frame then stops running it until a sample that is not silent arrives or a parameter
        changes. Engines that move on their own (LFOs, noise) keep the default. Asked only after
        a run of silent chunks. */
    virtual bool settled() { return false; }
    /** Called for each chunk of n samples the frame sleeps through instead of running the
        engine: for what must keep time on the silence that leaves (a meter's clock). Cheap, and
        the same on the state as running that silence would be. */
    virtual void slept (int n) { juce::ignoreUnused (n); }
    /** The bypass glide over the chunk being run (0 running .. 1 bypassed): where it stands at
        the chunk's start, and where the frame moves it after the chunk's n samples. */
    double bypassNow() const noexcept { return bypassAmount; }
    double bypassAfter (int n) noexcept;
    /** A count that moves on whenever the values `params` points at may have changed (a block
        with new values, update, prepare): an engine that works something out from them alone
        may keep it for as long as the count stands. */
    uint64_t paramsSerial() const noexcept { return paramSerial; }
    /** raw sanitised through layout into out, skipped when raw are the frame's own values and
        they have not moved since `serial`, which then holds the count they were read at (0 when
        raw came from elsewhere, so the next read of the frame's values is never skipped). */
    void readFresh (const std::vector<ov::ParamSpec>& layout, const float* raw, float* out, uint64_t& serial,
                    bool clampToRange = true) const noexcept
    {
        const bool own = raw == params;
        if (own && serial == paramSerial)
            return;
        ov::sanitiseAll (layout, raw, out, clampToRange);
        serial = own ? paramSerial : 0;
    }
    /** The share of the way a 20 ms glide moves over a chunk of n samples at the current rate. */
    double glideFactor (int n) noexcept;

    // What derived engines read, and mixOverride, which they may write.
    double mixOverride = -1.0;
    double sampleRate = 48000.0;
    const float* params = nullptr;
    HostInfo host;
    /** The chunk's dry signal, lined up with the applied latency. An engine may also rewrite it
        within run() for the chunk in hand, and the frame then mixes what it holds: the gate's key
        listen and wake fade, the de-esser's listen and bypass, the board's Octave's own late copy
        of the sound. Nothing of it is kept from one chunk to the next. */
    double dryL[chunkSize] {};
    double dryR[chunkSize] {};
    double sideL[chunkSize] {};
    double sideR[chunkSize] {};
    bool hasSide = false;
    int appliedLatency = 0;

private:
    void runChunk (float* outL, float* outR, const float* inL, const float* inR, int off, int n);
    /** Cleans the chunk's input into L and R (right a copy of left when mono) and lines up the
        dry signal: the input itself at latency 0, else through the dry rings. */
    void takeInput (double* L, double* R, const float* inL, const float* inR, int n);
    /** The output when no ramp moves; false (peaks untouched) when a sample is out of range. */
    bool steadyOutput (float* outL, float* outR, const double* L, const double* R, int n, double wet, double level,
                       double fadeGain);
    /** The output with every ramp, broken samples silenced; false when there was one. */
    bool rampedOutput (float* outL, float* outR, const double* L, const double* R, int n, double mix0, double gain0,
                       double bypass0, double fade0);
    double mixTarget() const noexcept;
    double gainTarget() noexcept;
    double bypassTarget() const noexcept;
    /** The steps of a chunk while asleep: true (and the chunk done) when its input is silent. */
    bool sleepThrough (const float* inL, const float* inR, int n) noexcept;
    /** Adds a chunk of n samples to the totals the report reads. */
    void countRun (int n) noexcept;
    /** After a chunk that ran: counts silent chunks and goes to sleep once the engine settles. */
    void mayFallAsleep (int n);

    const int paramCount, mixIndex, outIndex, bypassIndex;
    std::vector<float> lastParams, currentParams;
    bool primed = false, started = false;
    bool currentIsLast = false; ///< currentParams holds the values of lastParams (not zeroed since)
    uint64_t paramSerial = 1;
    double mix = 1.0, gain = 1.0, bypassAmount = 0.0, fade = 1.0;
    double chunkInPeak = 0.0, chunkOutPeak = 0.0;
    LoadMeter loadMeter;
    int waitSamples = 0;
    int ringPos = 0;
    std::vector<float> dryRingL, dryRingR;
    double chunkL[chunkSize] {};
    double chunkR[chunkSize] {};
    const float* sideInL = nullptr;
    const float* sideInR = nullptr;
    bool sideClear = false;     ///< sideL and sideR hold zeros throughout
    bool sleepAllowed = true, asleep = false;
    int quietSamples = 0;       ///< samples of silence in and out, with every glide at rest
    float spareR[chunkSize] {}; ///< the right output of a mono block, not written anywhere

    // The output gain and the glide factor, worked out again only when their inputs change.
    double gainDb = std::numeric_limits<double>::quiet_NaN(), gainOfDb = 1.0;
    int glideN = 0;
    double glideRate = 0.0, glideK = 0.0;

    std::atomic<float> inPeak { 0.0f }, outPeak { 0.0f }, load { 0.0f };
    std::atomic<int> reportedLatency { 0 };
    std::atomic<double> reportedRate { 48000.0 }; ///< the prepared rate, for reports on other threads
    /** Running totals of the chunks and samples processed, written by the audio thread alone
        (they wrap around); the report takes what moved since the last report. */
    std::atomic<uint32_t> chunksRun { 0 }, samplesRun { 0 };
    uint32_t chunksReported = 0, samplesReported = 0; ///< the totals the last report saw (report side)
};

} // namespace ov::fx
