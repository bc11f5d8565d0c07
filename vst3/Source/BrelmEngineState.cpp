// The rack's structured exchanges: the "eng" state text, page messages and the report.

#include "BrelmEngine.h"

namespace brm
{

namespace
{
juce::StringArray textsOf (const juce::var& list)
{
    juce::StringArray out;
    if (const auto* items = list.getArray())
        for (const auto& item : *items)
            out.add (item.toString());
    return out;
}

juce::var arrayOf (const juce::StringArray& ids)
{
    juce::Array<juce::var> items;
    for (const auto& id : ids)
        items.add (id);
    return items;
}
} // namespace

juce::String Engine::saveExtra()
{
    auto states = std::make_unique<juce::DynamicObject>();
    for (size_t i = 0; i < registry.size(); ++i)
        if (auto* e = slots[i].engine.get())
            if (const auto text = e->saveExtra(); text.isNotEmpty())
                states->setProperty (registry[i].id, text);

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("order", arrayOf (orderIds()));
    root->setProperty ("states", juce::var (states.release()));
    return juce::JSON::toString (juce::var (root.release()), true);
}

void Engine::loadExtra (const juce::String& text)
{
    const auto parsed = juce::JSON::parse (text);
    if (parsed.getDynamicObject() == nullptr)
        return;

    // A module the saved states leave out had nothing to keep when they were saved: it is given
    // the empty text, so that it does not go on with what it held before (a learned profile).
    const auto states = parsed.getProperty ("states", {});
    if (auto* obj = states.getDynamicObject())
        for (size_t i = 0; i < registry.size(); ++i)
            if (auto* e = slots[i].engine.get())
                e->loadExtra (obj->hasProperty (registry[i].id) ? obj->getProperty (registry[i].id).toString() : juce::String());

    setOrder (textsOf (parsed.getProperty ("order", {})));
}

void Engine::message (const juce::var& v)
{
    const auto cmd = v.getProperty ("cmd", {}).toString();
    if (cmd == "order")
    {
        setOrder (textsOf (v.getProperty ("order", {})));
    }
    else if (cmd == "mod")
    {
        if (auto* e = moduleEngine (moduleIndex (v.getProperty ("id", {}).toString())))
            e->message (v.getProperty ("v", {}));
    }
}

void Engine::report (juce::DynamicObject* out)
{
    out->setProperty ("order", arrayOf (orderIds()));
    out->setProperty ("lat", totalLatency());
    out->setProperty ("inPk", (double) inPeak.exchange (0.0f));
    out->setProperty ("outPk", (double) outPeak.exchange (0.0f));

    auto mods = std::make_unique<juce::DynamicObject>();
    forEachRunningIndexed ([&] (ov::Engine& e, size_t row) {
        auto one = std::make_unique<juce::DynamicObject>();
        e.report (one.get());
        mods->setProperty (registry[row].id, juce::var (one.release()));
    });
    out->setProperty ("mods", juce::var (mods.release()));
}

} // namespace brm
