// The rack's page messages: arbitrary JSON where the page sends {"cmd": ...} objects.

#include "FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;
    if (! fuzz::textOf (data, size, text))
        return 0;
    fuzz::startCleanRack();
    auto& rack = fuzz::rack();
    static const auto before = rack.saveExtra();

    const auto message = juce::JSON::parse (text);
    const auto cmd = message.getProperty ("cmd", {}).toString();
    const bool toModule = cmd == "mod" && rack.moduleIndex (message.getProperty ("id", {}).toString()) >= 0;
    const bool known = cmd == "order" || toModule;
    if (known)
        fuzz::touched();
    rack.message (message);
    const auto after = rack.saveExtra();

    if (! known && after != before)
    {
        fuzz::touched();
        fuzz::fail ("an unknown or misaddressed message changed the rack", before, after);
    }
    // A message to a module may change what it does without changing its saved text (a denoiser
    // set to learn): a new one to a module of the chain is sent to the player too and heard.
    const auto id = message.getProperty ("id", {}).toString();
    if (toModule && rack.orderIds().contains (id) && fuzz::firstTime (juce::JSON::toString (message, true)))
    {
        fuzz::rackOf (fuzz::player()).loadExtra (before);
        fuzz::rackOf (fuzz::player()).message (message);
        fuzz::playNoise (fuzz::player());
    }
    if (! fuzz::firstTime (after))
        return 0; // an outcome checked and played before
    fuzz::checkChain (after);
    fuzz::checkReloads (after);
    fuzz::playExtra (after);
    return 0;
}
