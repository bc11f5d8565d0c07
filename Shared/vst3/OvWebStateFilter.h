#pragma once

#include <juce_core/juce_core.h>

namespace ov
{

/** Which of the editor's "ovState" updates the page needs to hear. In silence the engines keep
    reporting the same zero levels thirty times a second, each report with bookkeeping of its own
    (its span, the engine's load, the overrun count) that the page never shows; every update still
    costs the page's process and the browser helper an evaluation. Such a repeat is held back,
    and one still goes out every `keepAliveTicks` so that the page takes the engines as there and
    their reports as fresh (a module's report is fresh for 450 ms, the plug-in there for 1.5 s).
    An update that carries any level (a peak or a gain reduction: the page takes the largest since
    its last frame and lets it fall without one) is never held back. */
class WebStateFilter
{
public:
    /** At most this many ticks of the editor's 33 ms timer pass between two updates heard. */
    static constexpr int keepAliveTicks = 6;

    /** Sends the update through `emit` (which returns whether the page heard it) unless the
        page has heard the same already; true when the page has it. */
    template <typename Emit>
    bool send (const juce::var& state, Emit&& emit)
    {
        if (! wants (state))
            return true;
        const bool reached = emit (state);
        heard (reached);
        return reached;
    }

    /** What the page would take from a state: its text without the keys it never shows, one
        entry for each run of equal objects in a list; `quiet` is cleared when a level in it is
        not zero. */
    static void describe (const juce::var& v, juce::String& out, bool& quiet);

private:
    bool wants (const juce::var& state);
    void heard (bool reached);

    juce::String last, pending;
    int held = 0;
};

} // namespace ov
