#pragma once

#include "FuzzSupport.h"

namespace fuzz
{

/** The processor back in the state it had after preparing, so that every input starts alike. */
inline void startClean()
{
    static const juce::MemoryBlock baseline = stateOf (shell());
    shell().setStateInformation (baseline.getData(), (int) baseline.getSize());
}

/** The saved chain names only known modules, each once, at most a full rack of them. */
inline void checkChain (const juce::String& saved)
{
    const auto order = juce::JSON::parse (saved).getProperty ("order", {});
    const auto* items = order.getArray();
    if (items == nullptr)
        fail ("the saved text has no order array", saved);
    if (items->size() > brm::Engine::maxChain)
        fail ("the saved chain is longer than the rack", saved);
    juce::StringArray seen;
    for (const auto& item : *items)
    {
        const auto id = item.toString();
        if (rack().moduleIndex (id) < 0)
            fail ("the saved chain names an unknown module", saved);
        if (seen.contains (id))
            fail ("the saved chain names a module twice", saved);
        seen.add (id);
    }
}

/** A saved text loads back as itself. */
inline void checkReloads (const juce::String& saved)
{
    rack().loadExtra (saved);
    const auto again = rack().saveExtra();
    if (again != saved)
        fail ("the saved text does not load back as itself", saved, again);
}

} // namespace fuzz
