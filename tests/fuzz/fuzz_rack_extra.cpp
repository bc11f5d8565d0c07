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
    static const auto beforeMark = fuzz::rackMarkOf (rack);

    const bool rejected = juce::JSON::parse (text).getDynamicObject() == nullptr;
    if (! rejected)
        fuzz::touched();
    rack.loadExtra (text);
    // The rack's mark stands for its saved text, which is written only when the mark is new.
    const auto mark = fuzz::rackMarkOf (rack);

    if (rejected && mark != beforeMark)
    {
        fuzz::touched();
        fuzz::fail ("a text that is not a JSON object changed the rack", before, rack.saveExtra());
    }
    if (! fuzz::firstTime (mark))
        return 0; // an outcome checked and played before
    const auto after = rack.saveExtra();
    fuzz::checkChain (after);
    fuzz::checkReloads (after);
    fuzz::playExtra (after);
    return 0;
}
