/*
 * Builds the host's parameter list from the descriptor, one JUCE parameter of the choice, bool or
 * float kind for each spec and in the same order. Texts pass through repairUtf8() on the way, and
 * float parameters hand their scaling and text conversion back to ParamSpec.
 */
#include "OvProductDescriptor.h"

namespace ov
{

juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout (const ProductDescriptor& d)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : d.params)
    {
        const juce::ParameterID pid { spec.id, 1 };
        const auto name = repairUtf8 (spec.name);

        if (spec.kind == ParamSpec::kindChoice)
        {
            juce::StringArray names;
            for (const auto& c : spec.choices)
                names.add (repairUtf8 (c));
            // Keeps the default inside the list: index 5 with three choices becomes 2, and an
            // empty list gives 0.
            const int index = juce::jlimit (0, juce::jmax (0, names.size() - 1), (int) spec.def);
            layout.add (std::make_unique<juce::AudioParameterChoice> (pid, name, names, index));
        }
        else if (spec.kind == ParamSpec::kindToggle)
        {
            layout.add (std::make_unique<juce::AudioParameterBool> (pid, name, spec.def > 0.5f));
        }
        else
        {
            juce::NormalisableRange<float> range (spec.min, spec.max);
            const auto mode = spec.scaleMode();
            // Linear and decibel specs are straight lines, which the plain range already gives.
            // The curved ones call the spec's own conversions, so host and ParamSpec agree. Each
            // lambda holds a copy of the spec, because the parameters may outlive the descriptor
            // passed in.
            if (mode == ParamSpec::logarithmic || mode == ParamSpec::time)
            {
                range = juce::NormalisableRange<float> (
                    spec.min, spec.max,
                    [spec] (float, float, float x) { return spec.fromNormalised (x); },
                    [spec] (float, float, float v) { return spec.toNormalised (v); },
                    [spec] (float, float, float v) { return spec.snap (v); });
            }

            auto attributes = juce::AudioParameterFloatAttributes()
                                  .withLabel (repairUtf8 (spec.unit))
                                  .withStringFromValueFunction ([spec] (float v, int) { return spec.valueToText (v); })
                                  .withValueFromStringFunction ([spec] (const juce::String& t) { return spec.textToValue (t); });

            layout.add (std::make_unique<juce::AudioParameterFloat> (pid, name, range, spec.def, attributes));
        }
    }
    return layout;
}

} // namespace ov
