#pragma once

#include "Subject.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

namespace peers
{

/** The plug-in formats the benchmark hosts, made once (the LV2 world is scanned on creation). */
struct Formats
{
    juce::LV2PluginFormat lv2;
    juce::VST3PluginFormat vst3;
};

/** One hosted plug-in: an LV2 URI or a VST3 bundle path, and parameter settings as
    (parameter name, value text) pairs, the text as the plug-in reads it. */
struct PluginStage
{
    bool isVst3 = false;
    juce::String identifier;
    std::vector<std::pair<juce::String, juce::String>> settings;
};

/** One or more hosted plug-ins in series. */
class PluginSubject : public Subject
{
public:
    PluginSubject (Formats& formats, std::vector<PluginStage> stages);
    ~PluginSubject() override;

    bool prepare (double sampleRate, int block) override;
    void process (juce::AudioBuffer<float>& stereo) override;
    std::string why() const override { return problem; }

    /** Prints every parameter of the first stage with its current text (for choosing settings). */
    void listParameters();

private:
    struct Instance
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::AudioBuffer<float> buffer;
    };

    std::unique_ptr<juce::AudioPluginInstance> load (const PluginStage& stage, double sampleRate, int block);
    bool apply (juce::AudioPluginInstance& plugin, const PluginStage& stage);

    Formats& formats;
    std::vector<PluginStage> stages;
    std::vector<Instance> instances;
    juce::MidiBuffer midi;
    std::string problem;
};

} // namespace peers
