// The saved state block: arbitrary bytes from a host's project file.

#include "FuzzChecks.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
/** The XML text of a saved block, for messages. */
juce::String textOf (const juce::MemoryBlock& block)
{
    return block.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9)
                               : juce::String();
}

/** Whether a block is one to restore: JUCE's binary XML header (magic number, positive length,
    cut to the bytes present), a text up to its first zero byte that is valid UTF-8, each
    character in its shortest form (the text JUCE writes back for it is the same bytes), and
    parses as XML, and the root element "OVPLUGIN". */
bool isAcceptable (const uint8_t* data, int size)
{
    if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return false;
    const auto length = (int) juce::ByteOrder::littleEndianInt (data + 4);
    if (length <= 0)
        return false;
    const auto* chars = data + 8;
    const auto n = (size_t) juce::jmin (size - 8, length);
    juce::String text;
    if (! fuzz::textOf (chars, n, text) || text.isEmpty())
        return false;
    const auto read = (size_t) (std::find (chars, chars + n, 0) - chars);
    if (text.getNumBytesAsUTF8() != read || std::memcmp (text.toRawUTF8(), chars, read) != 0)
        return false;
    const auto xml = juce::parseXML (text);
    return xml != nullptr && xml->hasTagName ("OVPLUGIN");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) INT_MAX)
        return 0;
    fuzz::startClean();
    auto& p = fuzz::model();
    auto before = fuzz::known().state;
    before.restores = p.stateCounter.load();
    p.setStateInformation (data, (int) size);

    if (p.stateCounter.load() == before.restores)
    {
        // Refused: everything the state holds as it was.
        if (fuzz::fingerprintOf (p) != before)
        {
            fuzz::touched();
            fuzz::fail ("a refused state block changed the state");
        }
        return 0;
    }
    // Restored: the block must be one to restore (the reading is checked only here, where it is
    // needed, since reading it again costs as much as the restore).
    fuzz::touched();
    if (! isAcceptable (data, (int) size))
        fuzz::fail ("a state block that is not one to restore counted as a restore");
    // What was restored saves as a proper block, and that block restores as itself. An outcome
    // met before was checked and played then: its digest tells it without writing the block.
    const auto digest = fuzz::stateDigest (p);
    if (! fuzz::firstDigest (digest))
        return 0;
    const auto after = fuzz::stateOf (p);
    p.setStateInformation (after.getData(), (int) after.getSize());
    // The digest is the quick test; where it differs, the blocks themselves decide, since two
    // states can differ in what the digest reads and still write the same block.
    if (fuzz::stateDigest (p) != digest)
        if (const auto again = fuzz::stateOf (p); again != after)
            fuzz::fail ("a restored state does not restore as itself", textOf (after), textOf (again));
    // Its chain is a proper one, and what it gives the sound, when new, is heard.
    const auto restored = fuzz::fingerprintOf (p);
    const auto extra = fuzz::rack().saveExtra();
    fuzz::checkChain (extra);
    if (fuzz::firstSound (restored))
        fuzz::playSound (restored, extra);
    return 0;
}
