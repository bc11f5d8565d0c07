/*
 * Turns the page's events into parameter changes, gestures and window or engine calls, and packs
 * the processor's state into the object sent back. handle takes the incoming side; tick and
 * sendUpdate the outgoing one, which stays silent until the page has said "ready". fullOwed
 * remembers a full update that has not been delivered, so tick tries again until one is. grabbed
 * lists the parameters with an open gesture, which pairs each begin with one end even if the page
 * restarts or goes away.
 */
#include "OvPageProtocol.h"

#include "OvShellProcessor.h"

#include <cmath>

namespace ov
{

namespace
{
// Booleans and numeric strings do not count as numbers; "set" admits booleans separately.
bool isNumber (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }
} // namespace

PageProtocol::PageProtocol (ShellProcessor& processor, Window& w)
    : shell (processor), window (w)
{
}

PageProtocol::~PageProtocol()
{
    // The processor must still exist here, because ending a gesture looks its parameter up there.
    releaseGestures();
}

void PageProtocol::releaseGestures()
{
    for (const auto& id : grabbed)
        if (auto* p = shell.getParameters().getParameter (id))
            p->endChangeGesture();
    grabbed.clear();
}

void PageProtocol::handle (const juce::var& payload)
{
    if (! payload.isObject())
        return;

    const auto t = payload["t"].toString();
    // A missing "v" fails the type checks of the branches below; only "msg" hands it on
    // regardless.
    const auto& v = payload["v"];
    const auto id = payload["id"].toString().substring (0, maxIdLength);
    const auto& params = shell.getDescriptor().params;

    if (t == "ready")
    {
        // ready must be set before the send, since sendUpdate refuses while it is false.
        ready = true;
        fullOwed = ! sendUpdate (true);
    }
    else if (t == "set")
    {
        if (! isNumber (v) && ! v.isBool())
            return;
        int index = -1;
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].id == id)
            {
                index = (int) i;
                break;
            }
        const double x = v.isBool() ? (static_cast<bool> (v) ? 1.0 : 0.0) : static_cast<double> (v);
        auto* p = shell.getParameters().getParameter (id);
        // The id has to be known to both the descriptor, which gives the range, and the host
        // parameters.
        if (index < 0 || ! std::isfinite (x) || p == nullptr)
            return;
        const auto& spec = params[(size_t) index];
        // The page sends plain values, not 0..1 positions: 130 for a range of 0..100 is held at
        // 100 and then normalised for the host.
        const float clamped = juce::jlimit (spec.min, spec.max, (float) x);
        p->setValueNotifyingHost (p->convertTo0to1 (clamped));
    }
    else if (t == "grab")
    {
        if (! v.isBool())
            return;
        auto* p = shell.getParameters().getParameter (id);
        if (p == nullptr)
            return;
        if (static_cast<bool> (v))
        {
            // A repeated grab is ignored, as is a release without a grab, so the host sees no
            // nested or unmatched gestures.
            if (! grabbed.contains (id))
            {
                grabbed.add (id);
                p->beginChangeGesture();
            }
        }
        else if (grabbed.contains (id))
        {
            grabbed.removeString (id);
            p->endChangeGesture();
        }
    }
    else if (t == "ui")
    {
        if (v.isString())
            shell.setUiText (v.toString());
    }
    else if (t == "zoom")
    {
        if (! isNumber (v))
            return;
        // The window's fit is applied last and wins over the 0.5 lower limit: a request of 3 with
        // a fit of 1.8 gives 1.8, and a fit of 0.4 gives 0.4.
        const double z = std::min (window.fitScale(), juce::jlimit (0.5, 4.0, static_cast<double> (v)));
        if (std::isfinite (z))
            window.resizeToScale (z);
    }
    else if (t == "msg")
    {
        shell.getEngine().message (v);
    }
}

void PageProtocol::tick()
{
    // The counter is read once, so a change arriving between the comparison and the store is still
    // seen on the next tick.
    const auto counter = shell.stateCounter.load();
    if (counter != lastStateCounter)
        fullOwed = true;
    lastStateCounter = counter;
    // A full update the page did not hear (its window hidden) is owed until it does.
    if (sendUpdate (fullOwed))
        fullOwed = false;
}

bool PageProtocol::sendUpdate (bool full)
{
    // Testing first matters because building the state resets the peak meter.
    if (! window.hasPage() || ! ready)
        return false;
    return window.emitState (buildState (full));
}

void PageProtocol::pageRestarting()
{
    // The old page's gestures went with it: a knob held when it died must not stay held.
    releaseGestures();
    // fullOwed can stay as it is: the new page's "ready" sets it from the result of its own send.
    ready = false;
}

juce::var PageProtocol::buildState (bool full)
{
    const auto values = shell.currentParamValues();
    const auto& params = shell.getDescriptor().params;

    auto* p = new juce::DynamicObject();
    // Stops at the shorter list, so a length mismatch cannot read past either.
    for (size_t i = 0; i < params.size() && i < values.size(); ++i)
    {
        const auto& spec = params[i];
        const float value = values[i];
        // Each kind goes out in its natural type and in plain units, the form "set" accepts: a
        // toggle as a boolean, a choice of 1.6 as the integer 2.
        if (spec.kind == ParamSpec::kindToggle)
            p->setProperty (spec.id, value > 0.5f);
        else if (spec.kind == ParamSpec::kindChoice)
            p->setProperty (spec.id, (int) std::lround (value));
        else
            p->setProperty (spec.id, (double) value);
    }

    auto* x = new juce::DynamicObject();
    shell.getEngine().report (x);

    auto* s = new juce::DynamicObject();
    // The raw objects are reference counted; wrapping them in a var is what gives them an owner.
    s->setProperty ("p", juce::var (p));
    s->setProperty ("x", juce::var (x));
    // The exchange makes the next update report only peaks reached since this one, while the RMS
    // is merely read.
    s->setProperty ("peak", (double) shell.peakLevel.exchange (0.0f));
    s->setProperty ("rms", (double) shell.rmsLevel.load());
    s->setProperty ("clip", window.visibleFraction());
    s->setProperty ("bpm", (double) shell.hostBpm.load());
    s->setProperty ("playing", shell.hostPlaying.load());
    s->setProperty ("ppq", shell.hostPpq.load());
    s->setProperty ("hasPos", shell.hostHasPosition.load());
    if (full)
    {
        s->setProperty ("ui", shell.getUiText());
        s->setProperty ("sr", shell.getSampleRate());
        s->setProperty ("standalone", shell.wrapperType == juce::AudioProcessor::wrapperType_Standalone);
    }
    return juce::var (s);
}

} // namespace ov
