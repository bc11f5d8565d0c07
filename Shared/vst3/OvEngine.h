#pragma once

#include "OvBlockPieces.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace ov
{

/** The song position handed to every process call. A plain value, rebuilt for each block. */
struct HostInfo
{
    double bpm = 120.0;
    bool hasBpm = false;
    bool playing = false;
    bool hasPosition = false;
    double ppq = 0.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;

    /** The position n samples on, while the song plays (the position of the next piece of a
        block served in pieces). */
    void moveOn (int n, double sampleRate) noexcept
    {
        if (playing && hasPosition)
            ppq += quartersIn ((double) n, sampleRate, bpm);
    }
};

/** The one interface the shell drives. Parameter arrays hold plain values in layout order and
    are valid only during the call. The order of the operations is part of the interface. */
class Engine
{
public:
    virtual ~Engine() = default;

    /** Size every buffer; after this nothing on the processing path may allocate. */
    virtual void prepare (double sampleRate, int maxBlock, int numChannels) = 0;

    /** Audio thread: process the buffer in place. */
    virtual void process (juce::AudioBuffer<float>& buffer, const float* params, const HostInfo* host) = 0;

    /** Length in seconds of the output that follows silent input. */
    virtual double tailSeconds (const float* params) { juce::ignoreUnused (params); return 0.0; }

    /** The latency in samples the engine adds now. Must be safe to call from any thread. */
    virtual int latency() { return 0; }

    /** The largest latency the engine can report until the next prepare (asked right after
        prepare); the shell sizes its dry delay for it. An engine whose latency can grow while
        it plays says how far. */
    virtual int maxLatency() { return latency(); }

    /** Take new parameters (right after prepare); returns the latency for them. */
    virtual int update (const float* params) { juce::ignoreUnused (params); return latency(); }

    /** Message thread housekeeping tick. */
    virtual void idle (const float* params) { juce::ignoreUnused (params); }

    /** Message thread: add this engine's report keys to out. Runs concurrently with process. */
    virtual void report (juce::DynamicObject* out) = 0;

    /** Audio thread: the side-chain of the next block, or two null pointers. */
    virtual void setSidechain (const float* left, const float* right) { juce::ignoreUnused (left, right); }

    /** Message thread: a page message. Unknown content is ignored. */
    virtual void message (const juce::var& v) = 0;

    /** Extra state that is not a host parameter. */
    virtual juce::String saveExtra() { return {}; }

    /** Audio thread, MIDI paths only. */
    virtual void processMidi (juce::MidiBuffer& midi, int numSamples, const float* params, const HostInfo* host)
    {
        juce::ignoreUnused (midi, numSamples, params, host);
    }

    /** Restore what saveExtra wrote; malformed text leaves the engine in a sound state. */
    virtual void loadExtra (const juce::String& text) { juce::ignoreUnused (text); }
};

} // namespace ov
