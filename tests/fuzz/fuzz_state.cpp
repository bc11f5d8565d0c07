// The saved state block: arbitrary bytes from a host's project file.

#include "FuzzChecks.h"

#include <climits>

namespace
{
/** Whether a block is one to restore: JUCE's binary XML header (magic number, positive length,
    cut to the bytes present), a text up to its first zero byte that is valid UTF-8 and parses
    as XML, and the root element "OVPLUGIN". */
bool isAcceptable (const uint8_t* data, int size)
{
    if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return false;
    const auto length = (int) juce::ByteOrder::littleEndianInt (data + 4);
    if (length <= 0)
        return false;
    juce::String text;
    if (! fuzz::textOf (data + 8, (size_t) juce::jmin (size - 8, length), text) || text.isEmpty())
        return false;
    const auto xml = juce::parseXML (text);
    return xml != nullptr && xml->hasTagName ("OVPLUGIN");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return 0;
    auto& p = fuzz::shell();
    fuzz::startClean();
    const auto before = fuzz::stateOf (p);

    const bool rejected = ! isAcceptable (data, (int) size);
    const int restores = p.stateCounter.load();
    p.setStateInformation (data, (int) size);
    const auto after = fuzz::stateOf (p);

    if (rejected)
    {
        if (after != before)
            fuzz::fail ("a rejected state block changed the state", before.toBase64Encoding(), after.toBase64Encoding());
        if (p.stateCounter.load() != restores)
            fuzz::fail ("a rejected state block counted as a restore");
    }
    else
    {
        // What was restored saves as a proper block, and that block restores as itself.
        p.setStateInformation (after.getData(), (int) after.getSize());
        const auto again = fuzz::stateOf (p);
        if (again != after)
            fuzz::fail ("a restored state does not restore as itself", after.toString(), again.toString());
        fuzz::checkChain (fuzz::rack().saveExtra());
    }
    fuzz::playNoise (p);
    return 0;
}
