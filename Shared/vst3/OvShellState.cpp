// Saving and restoring the processor's state: the parameter tree as XML with root "OVPLUGIN",
// plus the view state ("ui"), the window scale ("winScale") and the engine's text ("eng").

#include "OvShellProcessor.h"

#include <cmath>

namespace ov
{

namespace
{
/** The XML of a saved block, read as JUCE's getXmlFromBinary reads it: the magic number, a
    positive length, a length beyond the block cut to the bytes present. JUCE walks the text as
    UTF-8 without watching for its end, so text that is not valid UTF-8 (malformed XML) is
    refused here, before JUCE reads past the block. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int size)
{
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};
    const auto* text = static_cast<const char*> (data) + 8;
    int n = juce::jmin (size - 8, length);
    // The document ends at a zero byte, as it does for JUCE's string.
    for (int i = 0; i < n; ++i)
        if (text[i] == 0)
        {
            n = i;
            break;
        }
    if (n == 0 || ! juce::CharPointer_UTF8::isValidString (text, n))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (text, n));
}
/** Keeps only the first of attributes that share a name, in the element and all below it. The
    values are read as the first one says, but a tree made from the XML would keep every copy and
    write out the last, so the state would not save as it was restored. */
void dropRepeatedAttributes (juce::XmlElement& element)
{
    juce::StringArray names, values;
    bool repeated = false;
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        if (names.contains (name))
            repeated = true;
        else
        {
            names.add (name);
            values.add (element.getAttributeValue (i));
        }
    }
    if (repeated)
    {
        element.removeAllAttributes();
        for (int i = 0; i < names.size(); ++i)
            element.setAttribute (names[i], values[i]);
    }
    for (auto* child : element.getChildIterator())
        dropRepeatedAttributes (*child);
}
} // namespace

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
    auto xml = readStateXml (data, size);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;
    dropRepeatedAttributes (*xml);

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // A parameter value that is not a finite number becomes that parameter's default. JUCE's
    // parameter state finds a parameter's element by its id whatever the element's name, so every
    // element is looked at, not only those named PARAM.
    for (auto child : tree)
    {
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
    settleToggles();
    stateCounter.fetch_add (1);
}

void ShellProcessor::settleToggles()
{
    // A toggle keeps the raw value a host wrote (0.16 reads "off" but stays 0.16), while the tree
    // holds 0 or 1 and skips a parameter whose restored value equals the one it holds. Every toggle
    // is set to exactly what was restored, and the host is told.
    for (auto* param : juce::AudioProcessor::getParameters())
        if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (param))
        {
            const float restored = *parameters.getRawParameterValue (toggle->paramID) > 0.5f ? 1.0f : 0.0f;
            if (param->getValue() != restored)
                param->setValueNotifyingHost (restored);
        }
}

} // namespace ov
