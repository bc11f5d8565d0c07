// Saving and restoring the processor's state: the parameter tree as XML with root "OVPLUGIN",
// plus the view state ("ui"), the window scale ("winScale") and the engine's text ("eng").

#include "OvShellProcessor.h"

#include <cmath>

namespace ov
{

void ShellProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    const auto ui = getUiText();

    state.setProperty ("ui", ui, nullptr);
    if (const auto scale = winScale.load(); scale > 0.0)
        state.setProperty ("winScale", scale, nullptr);
    state.setProperty ("eng", engine->saveExtra(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void ShellProcessor::setStateInformation (const void* data, int size)
{
    // JUCE's reader accepts the block only with the magic number and a positive length, and
    // cuts a length beyond the block to the bytes present.
    auto xml = getXmlFromBinary (data, size);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // A parameter value that is not a finite number becomes that parameter's default.
    for (auto child : tree)
    {
        if (! child.hasType ("PARAM"))
            continue;
        const auto id = child.getProperty ("id").toString();
        const auto text = child.getProperty ("value").toString().trim().toLowerCase();
        const double v = child.getProperty ("value");
        const bool named = text.contains ("nan") || text.contains ("inf");
        if (named || ! std::isfinite (v))
            for (const auto& spec : descriptor.params)
                if (spec.id == id)
                {
                    child.setProperty ("value", spec.def, nullptr);
                    break;
                }
    }

    setUiText (tree.getProperty ("ui").toString());
    if (tree.hasProperty ("winScale"))
        winScale.store ((double) tree.getProperty ("winScale"));
    engine->loadExtra (tree.getProperty ("eng").toString());

    parameters.replaceState (tree);
    stateCounter.fetch_add (1);
}

} // namespace ov
