// The rack's "eng" text: arbitrary text where the saved state carries the engine's own part.

#include "FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;
    if (! fuzz::textOf (data, size, text))
        return 0;
    fuzz::startCleanRack();
    auto& rack = fuzz::rack();
    static const auto before = rack.saveExtra();

    const bool rejected = juce::JSON::parse (text).getDynamicObject() == nullptr;
    if (! rejected)
        fuzz::touched();
    rack.loadExtra (text);
    const auto after = rack.saveExtra();

    if (rejected && after != before)
    {
        fuzz::touched();
        fuzz::fail ("a text that is not a JSON object changed the rack", before, after);
    }
    if (! fuzz::firstTime (after))
        return 0; // an outcome checked and played before
    fuzz::checkChain (after);
    fuzz::checkReloads (after);
    fuzz::playExtra (after);
    return 0;
}
