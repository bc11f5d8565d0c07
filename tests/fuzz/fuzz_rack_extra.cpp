// The rack's "eng" text: arbitrary text where the saved state carries the engine's own part.

#include "FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;
    if (! fuzz::textOf (data, size, text))
        return 0;
    fuzz::startClean();
    auto& rack = fuzz::rack();
    const auto before = rack.saveExtra();

    const bool rejected = juce::JSON::parse (text).getDynamicObject() == nullptr;
    rack.loadExtra (text);
    const auto after = rack.saveExtra();

    if (rejected && after != before)
        fuzz::fail ("a text that is not a JSON object changed the rack", before, after);
    fuzz::checkChain (after);
    fuzz::checkReloads (after);
    fuzz::playNoise (fuzz::shell());
    return 0;
}
