#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

namespace peers
{

/** One thing the benchmark times: one of our engines, the rack, or one or more hosted plug-ins
    in series. Stereo in place, 48 kHz. */
class Subject
{
public:
    virtual ~Subject() = default;

    /** Makes a fresh instance for this block size; false (with why()) when it cannot. */
    virtual bool prepare (double sampleRate, int block) = 0;

    /** Processes one stereo block in place. */
    virtual void process (juce::AudioBuffer<float>& stereo) = 0;

    /** Why the last prepare failed ("not built", "not installed", ...). */
    virtual std::string why() const = 0;
};

} // namespace peers
