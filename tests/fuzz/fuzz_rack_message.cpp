// The rack's page messages: arbitrary JSON where the page sends {"cmd": ...} objects.

#include "FuzzChecks.h"

// Sends one message to a freshly restored rack and compares the saved text before and after.
// Whatever the message was, the chain must stay proper, reload as itself and play finite sound.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;
    if (! fuzz::textOf (data, size, text))
        return 0;
    fuzz::startClean();
    auto& rack = fuzz::rack();
    const auto before = rack.saveExtra();

    const auto message = juce::JSON::parse (text);
    const auto cmd = message.getProperty ("cmd", {}).toString();
    // Text that is not an object gives an empty cmd, and "mod" with an unknown id counts as
    // misaddressed; both must leave the rack unchanged.
    const bool known = cmd == "order"
                    || (cmd == "mod" && rack.moduleIndex (message.getProperty ("id", {}).toString()) >= 0);
    rack.message (message);
    const auto after = rack.saveExtra();

    if (! known && after != before)
        fuzz::fail ("an unknown or misaddressed message changed the rack", before, after);
    fuzz::checkChain (after);
    fuzz::checkReloads (after);
    fuzz::playNoise (fuzz::shell());
    return 0;
}
