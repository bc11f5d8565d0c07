#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace peers
{

/** Stereo pink noise (independent channels) at the given RMS level in dBFS. */
juce::AudioBuffer<float> pinkNoise (double sampleRate, double seconds, double rmsDb, unsigned seed);

/** The same noise cut into programme: 3 s of sound, then 2 s of digital silence, with 10 ms
    ramps at each edge, repeated. */
juce::AudioBuffer<float> withSilences (const juce::AudioBuffer<float>& source, double sampleRate);

} // namespace peers
