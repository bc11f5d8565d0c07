#include "OvWebStateFilter.h"

namespace ov
{
namespace
{
bool isBookkeeping (const juce::Identifier& key)
{
    static const juce::Identifier load ("load"), span ("span"), overruns ("overruns");
    return key == load || key == span || key == overruns;
}

// The levels the page takes as the largest since its last frame (a peak, a gain reduction).
bool isLevel (const juce::Identifier& key)
{
    const auto name = key.toString();
    return name == "peak" || name == "rms" || name == "gr" || name.endsWith ("Pk");
}
} // namespace

void WebStateFilter::describe (const juce::var& v, juce::String& out, bool& quiet)
{
    if (auto* o = v.getDynamicObject())
    {
        out << '{';
        for (const auto& p : o->getProperties())
        {
            if (isBookkeeping (p.name))
                continue;
            if (isLevel (p.name) && (p.value.isDouble() || p.value.isInt() || p.value.isInt64()) && (double) p.value != 0.0)
                quiet = false;
            out << p.name.toString() << ':';
            describe (p.value, out, quiet);
            out << ',';
        }
        out << '}';
        return;
    }
    if (auto* list = v.getArray())
    {
        out << '[';
        // A list of reports (one per block since the last update) acts on the page by its last
        // entry and the largest of its levels, so a run of equal reports counts once; a list of
        // values (a spectrum) is kept whole.
        juce::String previous;
        for (const auto& item : *list)
        {
            juce::String one;
            describe (item, one, quiet);
            if (item.getDynamicObject() == nullptr || one != previous)
                out << one << ',';
            previous = std::move (one);
        }
        out << ']';
        return;
    }
    out << juce::JSON::toString (v, true);
}

bool WebStateFilter::wants (const juce::var& state)
{
    pending.clear();
    bool quiet = true;
    describe (state, pending, quiet);
    if (quiet && pending == last && held + 1 < keepAliveTicks)
    {
        ++held;
        return false;
    }
    return true;
}

void WebStateFilter::heard (bool reached)
{
    last = reached ? pending : juce::String();
    held = 0;
}

} // namespace ov
