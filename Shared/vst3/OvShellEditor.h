#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ov
{

class ShellProcessor;

/** The processor's window. */
class ShellEditor : public juce::AudioProcessorEditor
{
public:
    explicit ShellEditor (ShellProcessor& owner);
    ~ShellEditor() override;

    void paint (juce::Graphics& g) override;

private:
    ShellProcessor& shell;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellEditor)
};

} // namespace ov
