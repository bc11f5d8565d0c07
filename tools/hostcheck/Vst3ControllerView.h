#pragma once

// What a VST3 host reads from a plug-in's edit controller: its parameter list and its program
// lists, read through IEditController and IUnitInfo directly (JUCE's hosting shows programs only
// when the plug-in has a program-change parameter, which a single program does not get).

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace Steinberg::Vst
{
class IComponent;
} // namespace Steinberg::Vst

namespace hostcheck
{

/** The VST3 component behind an instance of JUCE's VST3 hosting; null for another format. */
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance);

class Vst3ControllerView
{
public:
    struct Parameter
    {
        juce::String title, units;
        int stepCount = 0;
        double defaultValue = 0.0;
        int flags = 0;
        bool automatable = false; // can be automated, and is neither hidden nor a program change
        std::vector<juce::String> texts; // the value text at each of textPoints
    };
    struct ProgramList
    {
        juce::String name;
        juce::StringArray programs;
    };

    /** The value texts read for each parameter, at these normalised values. */
    static const std::vector<double> textPoints;

    /** A second edit controller for the instance's component, made by the bundle's own factory
        and connected to the component as a host connects it; everything is read at once. */
    explicit Vst3ControllerView (juce::AudioPluginInstance& instance);

    /** Empty when the controller was made and read. */
    juce::String error;
    std::vector<Parameter> parameters;
    std::vector<ProgramList> programLists;
};

} // namespace hostcheck
