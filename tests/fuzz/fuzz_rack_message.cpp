// The rack's page messages: arbitrary JSON where the page sends {"cmd": ...} objects.

#include "FuzzChecks.h"

#include <map>

namespace
{
/** The rack's clean text with only the module id in its chain (made once for each module). */
const juce::String& soloText (const juce::String& clean, const juce::String& id)
{
    static std::map<juce::String, juce::String> made;
    auto& text = made[id];
    if (text.isEmpty())
    {
        auto v = juce::JSON::parse (clean);
        v.getDynamicObject()->setProperty ("order", juce::Array<juce::var> { id });
        text = juce::JSON::toString (v, true);
    }
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;
    if (! fuzz::textOf (data, size, text))
        return 0;
    fuzz::startCleanRack();
    auto& rack = fuzz::rack();
    static const auto before = rack.saveExtra();
    static const auto beforeMark = fuzz::rackMarkOf (rack);

    const auto message = juce::JSON::parse (text);
    const auto cmd = message.getProperty ("cmd", {}).toString();
    const bool toModule = cmd == "mod" && rack.moduleIndex (message.getProperty ("id", {}).toString()) >= 0;
    const bool known = cmd == "order" || toModule;
    if (known)
        fuzz::touched();
    rack.message (message);
    // The rack's mark stands for its saved text, which is written only when the mark is new.
    const auto mark = fuzz::rackMarkOf (rack);

    if (! known && mark != beforeMark)
    {
        fuzz::touched();
        fuzz::fail ("an unknown or misaddressed message changed the rack", before, rack.saveExtra());
    }
    // A message to a module may change what it does without changing its saved text (a denoiser
    // set to learn): a new one to a module of the chain is sent to a player of that module alone
    // (a message reaches no other module), from the module's clean text, and heard.
    const auto id = message.getProperty ("id", {}).toString();
    if (toModule && rack.orderIds().contains (id) && fuzz::firstTime (juce::JSON::toString (message, true)))
    {
        auto& solo = fuzz::rackOf (fuzz::soloPlayer (id));
        solo.loadExtra (soloText (before, id));
        solo.message (message);
        fuzz::playNoise (fuzz::soloPlayer (id));
    }
    if (! fuzz::firstTime (mark))
        return 0; // an outcome checked and played before
    const auto after = rack.saveExtra();
    fuzz::checkChain (after);
    fuzz::checkReloads (after);
    fuzz::playExtra (after);
    return 0;
}
