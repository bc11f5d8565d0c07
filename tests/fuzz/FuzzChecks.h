#pragma once

#include "FuzzSupport.h"

namespace fuzz
{

/** The model's state right after it was made: every input starts from it. */
inline const juce::MemoryBlock& cleanState()
{
    static const juce::MemoryBlock baseline = stateOf (model());
    return baseline;
}

inline bool& modelTouched()
{
    static bool touched = false;
    return touched;
}

/** The model back in the state it had when it was made, so that every input starts alike; only
    done when the last input may have changed it (touched()). */
inline void startClean()
{
    cleanState();
    if (modelTouched())
        model().setStateInformation (cleanState().getData(), (int) cleanState().getSize());
    modelTouched() = false;
}

/** The model's rack back in the state it had when the model was made: for inputs that reach
    only the rack. */
inline void startCleanRack()
{
    static const juce::String clean = rack().saveExtra();
    if (modelTouched())
        rack().loadExtra (clean);
    modelTouched() = false;
}

/** Notes that the current input may have changed the model. */
inline void touched() { modelTouched() = true; }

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

/** A rack text played on the player. */
inline void playExtra (const juce::String& saved)
{
    rackOf (player()).loadExtra (saved);
    playNoise (player());
}

} // namespace fuzz
