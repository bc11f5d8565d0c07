// Saving and restoring the processor's state: the parameter tree as XML with root "OVPLUGIN",
// plus the view state ("ui"), the window scale ("winScale") and the engine's text ("eng").

#include "OvShellProcessor.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace ov
{

namespace
{
/** The property names a saved block carries, made once: an Identifier made from text looks the
    text up in JUCE's string pool each time. */
struct StateIds
{
    const juce::Identifier id { "id" }, value { "value" }, ui { "ui" }, winScale { "winScale" }, eng { "eng" };
};

const StateIds& ids()
{
    static const StateIds made;
    return made;
}

/** Whether n bytes are UTF-8 that JUCE reads back as it writes it: every sequence whole, in its
    shortest form and at most U+10FFFF. JUCE's own check lets a longer form through (C1 AD for
    "m"), which it then reads as one text and writes out as another. */
bool isShortestUtf8 (const char* text, int n)
{
    static constexpr juce::uint32 shortest[] = { 0, 0x80, 0x800, 0x10000 };
    for (int i = 0; i < n;)
    {
        // Plain ASCII, most of a saved block, is passed over eight bytes at a time.
        if (n - i >= 8)
        {
            juce::uint64 eight;
            std::memcpy (&eight, text + i, 8);
            if ((eight & 0x8080808080808080ull) == 0)
            {
                i += 8;
                continue;
            }
        }
        const auto lead = (unsigned char) text[i++];
        if (lead < 0x80)
            continue;
        const int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
        if (extra == 0 || lead >= 0xf8 || n - i < extra)
            return false;
        auto c = (juce::uint32) (lead & (0x3f >> extra));
        for (int k = 0; k < extra; ++k)
        {
            const auto next = (unsigned char) text[i++];
            if ((next & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3fu);
        }
        if (c < shortest[extra] || c > 0x10ffff)
            return false;
    }
    return true;
}

/** Whether the text holds a processing instruction ("<?") anywhere but the declaration it may
    start with. JUCE's reader never finishes an element whose content has one followed by text
    (it steps back over it and meets it again), and a saved block never holds one: the state
    writes "<" as "&lt;" everywhere else. */
bool hasLaterInstruction (const char* text, int n)
{
    const std::string_view doc (text, (size_t) n);
    auto from = doc.find_first_not_of (" \t\r\n");
    if (from != std::string_view::npos && doc.compare (from, 2, "<?") == 0)
    {
        const auto end = doc.find ("?>", from + 2);
        if (end == std::string_view::npos)
            return false; // an unfinished declaration: JUCE refuses the text
        from = end + 2;
    }
    return from != std::string_view::npos && doc.find ("<?", from) != std::string_view::npos;
}

/** The XML of a saved block, read as JUCE's getXmlFromBinary reads it: the magic number, a
    positive length, a length beyond the block cut to the bytes present. JUCE walks the text as
    UTF-8 without watching for its end, so text that is not valid UTF-8 (malformed XML) is
    refused here, before JUCE reads past the block; so is text JUCE would read for ever. */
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
    if (const auto* end = static_cast<const char*> (std::memchr (text, 0, (size_t) n)))
        n = (int) (end - text);
    if (n == 0 || ! isShortestUtf8 (text, n) || hasLaterInstruction (text, n))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (text, n));
}

/** Whether an element may hold two attributes of one name, found without allocating for the few
    attributes an element of a saved block has (one with more is looked at in full). */
bool mayRepeatAttributes (const juce::XmlElement& element)
{
    constexpr int few = 8;
    const int n = element.getNumAttributes();
    if (n > few)
        return true;
    const juce::String* names[few];
    for (int i = 0; i < n; ++i)
    {
        names[i] = &element.getAttributeName (i);
        for (int k = 0; k < i; ++k)
            if (*names[k] == *names[i])
                return true;
    }
    return false;
}

/** Keeps only the first of attributes that share a name, in the element and all below it. The
    values are read as the first one says, but a tree made from the XML would keep every copy and
    write out the last, so the state would not save as it was restored. */
void dropRepeatedAttributes (juce::XmlElement& element)
{
    for (auto* child : element.getChildIterator())
        dropRepeatedAttributes (*child);
    if (! mayRepeatAttributes (element))
        return;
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
}

/** Whether a value's text names a NaN or an infinity ("nan" or "inf" in any case, anywhere in it).
    Plain ASCII text is looked at as it stands; other text is lower-cased first, as JUCE does it. */
bool namesNonFinite (const juce::String& text)
{
    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
        if (*c >= 0x80)
        {
            const auto lower = text.toLowerCase();
            return lower.contains ("nan") || lower.contains ("inf");
        }
    return text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf");
}
} // namespace

void ShellProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    const auto ui = getUiText();

    state.setProperty (ids().ui, ui, nullptr);
    if (const auto scale = winScale.load(); scale > 0.0)
        state.setProperty (ids().winScale, scale, nullptr);
    state.setProperty (ids().eng, engine->saveExtra(), nullptr);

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
    const auto& names = ids();
    for (auto child : tree)
    {
        const auto& value = child.getProperty (names.value);
        const double v = value;
        if (std::isfinite (v) && ! namesNonFinite (value.toString()))
            continue;
        const auto id = child.getProperty (names.id).toString();
        for (const auto& spec : descriptor.params)
            if (spec.id == id)
            {
                child.setProperty (names.value, spec.def, nullptr);
                break;
            }
    }

    setUiText (tree.getProperty (names.ui).toString());
    if (tree.hasProperty (names.winScale))
        winScale.store ((double) tree.getProperty (names.winScale));
    engine->loadExtra (tree.getProperty (names.eng).toString());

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
