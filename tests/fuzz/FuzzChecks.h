#pragma once

#include "FuzzSupport.h"

namespace fuzz
{

inline bool& modelTouched()
{
    static bool touched = false;
    return touched;
}

inline bool& rackTouched()
{
    static bool touched = false;
    return touched;
}

/** What the model holds whenever an input starts: every parameter set once to the value it was
    made with (so that each has been set and written to the parameter tree, as it has after any
    restore), and the view text, window scale and engine text it was made with. */
struct KnownState
{
    std::vector<float> targets; // the values the parameters are set to
    Fingerprint state;          // what the model then holds
    juce::String extra;         // the engine's text then
};

inline const KnownState& known()
{
    static const KnownState k = [] {
        auto& p = model();
        KnownState made;
        made.targets = fingerprintOf (p).values;
        setValues (p, made.targets, true);
        made.state = fingerprintOf (p);
        made.extra = rack().saveExtra();
        return made;
    }();
    return k;
}

/** The model back in its known state, so that every input starts alike; only done when the last
    input may have changed it (touched()). The parameter tree keeps what the last restore left
    there: a restore replaces it whole and nothing else reads it. */
inline void startClean()
{
    const auto& k = known();
    tidyNames();
    if (! modelTouched())
        return;
    auto& p = model();
    setValues (p, k.targets, false);
    p.setUiText (k.state.ui);
    p.winScale.store (k.state.winScale);
    if (rackTouched())
        rack().loadExtra (k.extra);
    auto now = fingerprintOf (p);
    now.restores = k.state.restores;
    if (now != k.state)
        fail ("the model does not go back to its known state", k.extra, rack().saveExtra());
    modelTouched() = false;
    rackTouched() = false;
}

/** The model's rack back in the state it had when the model was made: for inputs that reach
    only the rack. */
inline void startCleanRack()
{
    static const juce::String clean = rack().saveExtra();
    tidyNames();
    if (modelTouched())
        rack().loadExtra (clean);
    modelTouched() = rackTouched() = false;
}

/** Notes that the current input may have changed the model, its rack included. */
inline void touched() { modelTouched() = rackTouched() = true; }
/** Notes that the current input may have changed the model but cannot have reached its rack
    (which startClean then leaves as it is; it still checks the rack's mark). */
inline void touchedBesidesRack() { modelTouched() = true; }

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
