/*
 * Hosts LV2 and VST3 plug-ins one after another and runs stereo audio through them in place.
 * prepare takes the stages in order: load creates the plug-in, its buses and rate are set, and
 * apply writes the parameter values; each finished one joins instances with a buffer of its own.
 * process then passes the block along that list. A failing step leaves its reason in problem for
 * why(), so call process only after prepare has returned true.
 */
#include "PluginSubject.h"

#include <cstdio>

namespace peers
{

// The formats are held by reference and must outlive this object.
PluginSubject::PluginSubject (Formats& f, std::vector<PluginStage> s) : formats (f), stages (std::move (s)) {}

PluginSubject::~PluginSubject()
{
    for (auto& i : instances)
        i.plugin->releaseResources();
}

std::unique_ptr<juce::AudioPluginInstance> PluginSubject::load (const PluginStage& stage, double sampleRate, int block)
{
    // The two formats are different classes, so both branches are cast to their common base to
    // give the conditional one type.
    juce::AudioPluginFormat& format = stage.isVst3 ? (juce::AudioPluginFormat&) formats.vst3
                                                   : (juce::AudioPluginFormat&) formats.lv2;
    // Only a VST3 identifier is a path; an LV2 one is a URI, which this test would turn away.
    if (stage.isVst3 && ! juce::File (stage.identifier).exists())
    {
        problem = "no bundle at " + stage.identifier.toStdString();
        return nullptr;
    }
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, stage.identifier);
    if (found.isEmpty())
    {
        problem = "not installed (tools/setup-bench.sh): " + stage.identifier.toStdString();
        return nullptr;
    }
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], sampleRate, block, error);
    if (plugin == nullptr)
        problem = "failed to load " + stage.identifier.toStdString() + ": " + error.toStdString();
    return plugin;
}

bool PluginSubject::apply (juce::AudioPluginInstance& plugin, const PluginStage& stage)
{
    for (const auto& [name, text] : stage.settings)
    {
        juce::AudioProcessorParameter* target = nullptr;
        for (auto* p : plugin.getParameters())
            if (p->getName (200) == name)
                target = p;
        if (target == nullptr)
        {
            problem = "no parameter \"" + name.toStdString() + "\" in " + stage.identifier.toStdString();
            return false;
        }
        // getValueForText turns the text into the normalised 0 to 1 value that setValue takes.
        target->setValue (target->getValueForText (text));
    }
    return true;
}

bool PluginSubject::prepare (double sampleRate, int block)
{
    problem.clear();
    for (auto& i : instances)
        i.plugin->releaseResources();
    instances.clear();
    for (const auto& stage : stages)
    {
        auto plugin = load (stage, sampleRate, block);
        if (plugin == nullptr)
            return false;
        // Stereo main buses where the plug-in allows it; other buses (side-chains) stay silent.
        juce::AudioProcessor::BusesLayout layout = plugin->getBusesLayout();
        if (! layout.inputBuses.isEmpty())
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        if (! layout.outputBuses.isEmpty())
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        if (plugin->checkBusesLayoutSupported (layout))
            plugin->setBusesLayout (layout);
        plugin->setRateAndBufferSizeDetails (sampleRate, block);
        plugin->prepareToPlay (sampleRate, block);
        if (! apply (*plugin, stage))
            return false;
        // Input and output share one buffer, so it needs the larger count, and at least 2 because
        // process copies channels 0 and 1: 4 in and 2 out gives 4.
        const int channels = std::max ({ 2, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels() });
        Instance inst;
        inst.buffer.setSize (channels, block);
        inst.buffer.clear();
        inst.plugin = std::move (plugin);
        instances.push_back (std::move (inst));
    }
    midi.ensureSize (256);
    return true;
}

void PluginSubject::process (juce::AudioBuffer<float>& stereo)
{
    const int n = stereo.getNumSamples();
    for (auto& inst : instances)
    {
        // Wraps the stage's own memory without copying, so n must not exceed the prepared block.
        juce::AudioBuffer<float> view (inst.buffer.getArrayOfWritePointers(), inst.buffer.getNumChannels(), n);
        // processBlock may have written here on the last block; uncleared, that would come back as
        // side-chain input.
        for (int ch = 2; ch < view.getNumChannels(); ++ch)
            view.clear (ch, 0, n);
        view.copyFrom (0, 0, stereo, 0, 0, n);
        view.copyFrom (1, 0, stereo, 1, 0, n);
        midi.clear();
        inst.plugin->processBlock (view, midi);
        stereo.copyFrom (0, 0, view, 0, 0, n);
        stereo.copyFrom (1, 0, view, 1, 0, n);
    }
}

// Needs at least one stage. prepare applies the settings first, so the printed text shows their
// effect and not just the plug-in's defaults.
void PluginSubject::listParameters()
{
    if (! prepare (48000.0, 512))
    {
        std::printf ("%s\n", problem.c_str());
        return;
    }
    auto& plugin = *instances.front().plugin;
    std::printf ("%s: %d in, %d out, latency %d\n", plugin.getName().toRawUTF8(), plugin.getTotalNumInputChannels(),
                 plugin.getTotalNumOutputChannels(), plugin.getLatencySamples());
    for (auto* p : plugin.getParameters())
    {
        const auto values = p->getAllValueStrings();
        std::printf ("  \"%s\" = %s%s%s\n", p->getName (200).toRawUTF8(), p->getCurrentValueAsText().toRawUTF8(),
                     values.isEmpty() ? "" : "  { ", values.isEmpty() ? "" : (values.joinIntoString (" | ") + " }").toRawUTF8());
    }
}

} // namespace peers
