// The page's "ov" events: arbitrary lines of text, each parsed as one event payload and handed
// to the editor's protocol, driven without a window.

#include "FuzzChecks.h"
#include "OvPageProtocol.h"

#include <cmath>
#include <map>

namespace
{
/** The window the protocol talks to: records what it was asked for. */
struct FakeWindow : ov::PageProtocol::Window
{
    bool hasPage() const override { return true; }
    double fitScale() const override { return 1.5; }
    double visibleFraction() const override { return 1.0; }
    void resizeToScale (double scale) override { scales.push_back (scale); }
    bool emitState (const juce::var& state) override { states.push_back (state); return true; }
    std::vector<double> scales;
    std::vector<juce::var> states;
};

/** Counts the host change gestures the processor announces, per parameter index. */
struct Gestures : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++open[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { --open[index]; }
    std::map<int, int> open;
};

bool isNumber (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

/** Whether a payload is one the protocol must ignore outright (before looking up any id). */
bool isIgnored (const juce::var& payload)
{
    if (! payload.isObject())
        return true;
    const auto t = payload["t"].toString();
    const auto& v = payload["v"];
    if (t == "ready" || t == "msg")
        return false;
    if (t == "set")
        return ! (isNumber (v) || v.isBool());
    if (t == "grab")
        return ! v.isBool();
    if (t == "ui")
        return ! v.isString();
    if (t == "zoom")
        return ! isNumber (v);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;
    if (size > 65536 || ! fuzz::textOf (data, size, text))
        return 0;
    fuzz::startClean();
    auto& shell = fuzz::model();
    FakeWindow window;
    Gestures gestures;
    shell.addListener (&gestures);
    bool changed = false;
    // What the model holds before each event: its known state at first, then what the last
    // event left.
    auto after = fuzz::known().state;
    after.restores = shell.stateCounter.load();
    {
        ov::PageProtocol protocol (shell, window);
        const auto lines = juce::StringArray::fromLines (text);
        for (int k = 0; k < lines.size() && k < 32; ++k)
        {
            const auto payload = juce::JSON::parse (lines[k]);
            auto before = std::move (after);
            const auto heldBefore = protocol.heldGestures();
            const auto scalesBefore = window.scales.size();
            const auto statesBefore = window.states.size();
            const bool ignored = isIgnored (payload);
            // A message reaches the engine, which may change without its saved text changing.
            // Only a message reaches it: after any other event the rack is taken to be as it was,
            // which is checked once, when the input ends.
            const bool message = payload["t"].toString() == "msg";
            if (message)
                fuzz::touched();
            protocol.handle (payload);
            // After any other event the rack's mark passes from before to after unread.
            after = message ? fuzz::fingerprintOf (shell) : fuzz::fingerprintOf (shell, std::move (before.rack));
            const bool differs = message ? after != before : ! after.sameBesidesRack (before);
            if (differs)
                fuzz::touchedBesidesRack();

            if (ignored)
            {
                if (differs)
                    fuzz::fail ("an event the protocol must ignore changed the state", lines[k]);
                if (protocol.heldGestures() != heldBefore)
                    fuzz::fail ("an event the protocol must ignore changed the held gestures", lines[k]);
                if (window.scales.size() != scalesBefore || window.states.size() != statesBefore)
                    fuzz::fail ("an event the protocol must ignore reached the window", lines[k]);
                continue;
            }
            changed = changed || differs;
            // Every value stays inside its parameter's range, and the view text inside its limit.
            const auto values = shell.currentParamValues();
            const auto& specs = shell.getDescriptor().params;
            for (size_t i = 0; i < specs.size(); ++i)
                if (! (values[i] >= specs[i].min && values[i] <= specs[i].max))
                    fuzz::fail ("a parameter left its range", lines[k], specs[i].id + " = " + juce::String (values[i]));
            if (shell.getUiText().length() > ov::ShellProcessor::maxUiTextLength)
                fuzz::fail ("the view text outgrew its limit", lines[k]);
            for (auto s : window.scales)
                if (! (s >= 0.5 && s <= window.fitScale()))
                    fuzz::fail ("a zoom outside 0.5 to the display's fit", lines[k], juce::String (s));
            const auto& held = protocol.heldGestures();
            for (int a = 1; a < held.size(); ++a)
                for (int b = 0; b < a; ++b)
                    if (held[a] == held[b])
                        fuzz::fail ("a gesture is held twice", lines[k]);
            for (const auto& id : protocol.heldGestures())
                if (shell.getParameters().getParameter (id) == nullptr)
                    fuzz::fail ("a gesture is held for no parameter", lines[k], id);
            // A state not met before still restores as itself, and its chain is a proper one.
            if (fuzz::firstTime (after))
            {
                const auto extra = fuzz::rack().saveExtra();
                const auto digest = fuzz::stateDigest (shell);
                const auto state = fuzz::stateOf (shell);
                fuzz::touched(); // a restore loads the rack's text again
                shell.setStateInformation (state.getData(), (int) state.getSize());
                // The digest is the quick test; where it differs, the blocks themselves decide.
                if (fuzz::stateDigest (shell) != digest && fuzz::stateOf (shell) != state)
                    fuzz::fail ("after an event the state does not restore as itself", lines[k]);
                fuzz::checkChain (extra);
                after = fuzz::fingerprintOf (shell);
            }
        }
        if (fuzz::rackMarkOf (fuzz::rack()) != after.rack)
        {
            fuzz::touched();
            fuzz::fail ("an event that is not a message changed the engine", text.substring (0, 2000));
        }
        // Every update the page got is an object that survives JSON both ways.
        for (const auto& state : window.states)
        {
            const auto json = juce::JSON::toString (state, true);
            if (! juce::JSON::parse (json).isObject())
                fuzz::fail ("an update is not a JSON object", json.substring (0, 500));
        }
    } // the protocol goes, and with it every gesture the page still held
    shell.removeListener (&gestures);
    for (const auto& [index, open] : gestures.open)
        if (open != 0)
            fuzz::fail ("a change gesture was left open or ended twice", juce::String (index), juce::String (open));
    // Where the events led, when it is somewhere new, is heard.
    if (changed && fuzz::firstSound (after))
        fuzz::playSound (after, fuzz::rack().saveExtra());
    return 0;
}
