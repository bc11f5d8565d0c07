// Host check: loads a built VST3 bundle through JUCE's VST3 hosting and treats it the way
// demanding hosts do. Every check prints "PASS name" or "FAIL name: why"; the exit code is 1
// when any check failed, 2 when the bundle cannot be loaded at all.
//
//   brelm_hostcheck <bundle.vst3> [--editor] [--editor-hold=<seconds>] [--only=<name prefix>]
//
// --editor-hold keeps the editor open that long while it plays (SIGUSR1 switches its input between
// noise and silence, SIGUSR2 ends the hold early) and prints the parameter changes the page
// sends: for scripts that work the page from outside (tools/editorcost, tests/host).
// The editor checks need a display (tests/view/under-xvfb.sh gives it one) and the browser
// helper in the bundle.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "ConformanceChecks.h"
#include "HostCheckSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's own one-message step of the Linux message loop (it has no public header).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace hostcheck;

/** Lets the message thread deliver what is pending for about ms milliseconds. */
void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

juce::String bundle;
juce::String only; // when set, only the checks whose names start with it run
juce::PluginDescription description;
int failures = 0;
std::atomic<int> xErrors { 0 }; // counted by the X error handler

/** The line a crash prints for the check that was running: "FAIL name: crashed". */
char crashLine[256] = "FAIL (before the first check): crashed\n";

void reportCrash (int signal)
{
    // Only what is safe in a signal handler: the line was made before the check started.
    const auto length = std::strlen (crashLine);
    [[maybe_unused]] const auto written = ::write (STDOUT_FILENO, crashLine, length);
    std::_Exit (128 + signal);
}

void run (const juce::String& name, const std::function<Outcome()>& check)
{
    if (only.isNotEmpty() && ! name.startsWith (only) && name != "open-cold")
        return;
    std::snprintf (crashLine, sizeof (crashLine), "FAIL %s: crashed\n", name.toRawUTF8());
    Outcome why;
    try
    {
        why = check();
    }
    catch (const std::exception& e)
    {
        why = juce::String ("exception: ") + e.what();
    }
    if (why.isEmpty())
        std::printf ("PASS %s\n", name.toRawUTF8());
    else
    {
        std::printf ("FAIL %s: %s\n", name.toRawUTF8(), why.toRawUTF8());
        ++failures;
    }
    std::fflush (stdout);
}

} // namespace

namespace hostcheck
{
Instance open (double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto p = format.createInstanceFromDescription (description, rate, block, error);
    if (p == nullptr)
        throw std::runtime_error (("cannot create an instance: " + error).toStdString());
    return p;
}

/** Prepares as a host does. Not setPlayConfigDetails first: JUCE's VST3 hosting skips a
    prepareToPlay whose rate and size it already holds, so the plug-in would keep its old block
    size while the checks send the new one. */
void prepare (juce::AudioPluginInstance& p, double rate, int block)
{
    p.prepareToPlay (rate, block);
}

void Bad::scan (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float x = b.getSample (ch, i);
            if (std::isnan (x)) ++nan;
            else if (std::isinf (x)) ++inf;
            else
            {
                if (std::fpclassify (x) == FP_SUBNORMAL) ++subnormal;
                peak = std::max (peak, (double) std::abs (x));
            }
        }
}

Outcome Bad::verdict (double maxPeak) const
{
    if (nan + inf + subnormal > 0)
        return juce::String (nan) + " NaN, " + juce::String (inf) + " Inf, " + juce::String (subnormal) + " subnormal";
    if (peak > maxPeak)
        return "output peak " + juce::String (peak, 3);
    return {};
}

Bad play (juce::AudioPluginInstance& p, int total, int channels, const std::function<int (int)>& blockAt,
          const std::function<void (int)>& beforeBlock, std::vector<float>* kept, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::AudioBuffer<float> noise (channels, total);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < total; ++i)
            noise.setSample (ch, i, dist (rng));
    const int bufChannels = std::max (channels, std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()));
    juce::AudioBuffer<float> b (bufChannels, 8192);
    juce::MidiBuffer midi;
    Bad bad;
    for (int k = 0, done = 0; done < total; ++k)
    {
        const int n = std::min (std::max (1, blockAt (k)), total - done);
        if (n > b.getNumSamples())
            b.setSize (bufChannels, n);
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), bufChannels, n);
        view.clear();
        for (int ch = 0; ch < channels; ++ch)
            view.copyFrom (ch, 0, noise, ch, done, n);
        if (beforeBlock)
            beforeBlock (done);
        p.processBlock (view, midi);
        midi.clear();
        juce::AudioBuffer<float> out (view.getArrayOfWritePointers(), std::min (bufChannels, p.getTotalNumOutputChannels()), n);
        bad.scan (out);
        if (kept != nullptr)
            for (int i = 0; i < n; ++i)
                kept->push_back (view.getSample (0, i));
        done += n;
    }
    return bad;
}

juce::Array<juce::AudioProcessorParameter*> automatable (juce::AudioPluginInstance& p)
{
    juce::Array<juce::AudioProcessorParameter*> out;
    for (auto* param : p.getParameters())
        if (param->isAutomatable())
            out.add (param);
    return out;
}
} // namespace hostcheck

namespace
{
/** Settings swept over their whole ranges may be loud: the strip's input and output gains reach
    +24 dB each around the modules, 250 times the noise at both ends with the limiter bypassed.
    Such output must still be numbers, and nothing may run away. */
constexpr double loudBound = 1000.0;

Outcome fixedBlocks (juce::AudioPluginInstance& p, double rate, int block, int seconds10ths = 5)
{
    const int maxBlock = block > 0 ? block : 1024;
    prepare (p, rate, maxBlock);
    juce::Random rng (42);
    const auto bad = play (p, (int) (rate * seconds10ths / 10), 2, [&] (int) { return block > 0 ? block : 1 + rng.nextInt (maxBlock); });
    return bad.verdict();
}

Outcome checkInfo()
{
    auto p = open();
    prepare (*p, 48000.0, 512);
    if (p->getName() != "Verdane Brelm")
        return "name is \"" + p->getName() + "\"";
    if (description.name != "Verdane Brelm")
        return "description name is \"" + description.name + "\"";
    if (description.isInstrument)
        return "described as an instrument";
    const int latency = p->getLatencySamples();
    if (latency < 0 || latency > 48000)
        return "latency " + juce::String (latency);
    const double tail = p->getTailLengthSeconds();
    if (! std::isfinite (tail) || tail < 0.0 || tail > 600.0)
        return "tail " + juce::String (tail);
    std::printf ("  latency %d samples, tail %.3f s, %d parameters\n", latency, tail, p->getParameters().size());
    return {};
}

Outcome checkPrograms()
{
    auto p = open();
    const int n = p->getNumPrograms();
    if (n < 0)
        return "negative program count";
    for (int i = 0; i < std::max (1, n); ++i)
    {
        p->setCurrentProgram (i);
        (void) p->getProgramName (i);
    }
    if (n > 0 && (p->getCurrentProgram() < 0 || p->getCurrentProgram() >= n))
        return "current program " + juce::String (p->getCurrentProgram()) + " of " + juce::String (n);
    return {};
}

Outcome checkStateRoundTrip()
{
    auto a = open();
    prepare (*a, 48000.0, 512);
    juce::Random rng (5);
    for (auto* param : automatable (*a))
        param->setValueNotifyingHost (rng.nextFloat());
    play (*a, 4800, 2, [] (int) { return 512; }); // the values reach the plug-in with processing

    juce::MemoryBlock first, again;
    a->getStateInformation (first);
    if (first.getSize() == 0)
        return "empty state";
    a->setStateInformation (first.getData(), (int) first.getSize());
    a->getStateInformation (again);
    if (again != first)
        return "state set into the same instance reads back different (" + juce::String ((int) first.getSize())
             + " vs " + juce::String ((int) again.getSize()) + " bytes)";

    auto b = open();
    b->setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock fromB;
    b->getStateInformation (fromB);
    if (fromB != first)
        return "state of a second instance differs after restoring";
    return {};
}

Outcome checkRestoredOutput()
{
    // An instance with random settings, its state given to a second one: from a fresh start
    // both must sound exactly alike.
    auto a = open();
    juce::Random rng (11);
    for (auto* param : automatable (*a))
        param->setValueNotifyingHost (rng.nextFloat());
    prepare (*a, 48000.0, 512);
    play (*a, 512, 2, [] (int) { return 512; }); // the values reach the plug-in with processing
    juce::MemoryBlock state;
    a->getStateInformation (state);
    a->releaseResources();

    auto b = open();
    b->setStateInformation (state.getData(), (int) state.getSize());
    prepare (*a, 48000.0, 512);
    prepare (*b, 48000.0, 512);
    std::vector<float> outA, outB;
    play (*a, 48000, 2, [] (int) { return 512; }, {}, &outA, 3);
    play (*b, 48000, 2, [] (int) { return 512; }, {}, &outB, 3);
    for (size_t i = 0; i < outA.size(); ++i)
        if (outA[i] != outB[i])
            return "the restored instance differs from sample " + juce::String ((int) i) + ": "
                 + juce::String (outA[i]) + " vs " + juce::String (outB[i]);
    double energy = 0.0;
    for (auto x : outA)
        energy += (double) x * x;
    if (energy == 0.0)
        return "both instances are silent";
    return {};
}

Outcome checkParameters()
{
    auto p = open();
    const auto params = automatable (*p);
    if (params.isEmpty())
        return "no automatable parameters";
    juce::StringArray problems;
    for (auto* param : params)
    {
        const auto name = param->getName (100);
        if (name.isEmpty())
            problems.add ("#" + juce::String (param->getParameterIndex()) + " has no name");
        const float def = param->getDefaultValue();
        const float now = param->getValue();
        if (! (def >= 0.0f && def <= 1.0f))
            problems.add (name + ": default " + juce::String (def));
        if (! (now >= 0.0f && now <= 1.0f))
            problems.add (name + ": value " + juce::String (now));
        const int steps = param->getNumSteps();
        if (steps < 2)
            problems.add (name + ": " + juce::String (steps) + " steps");
        for (float v : { 0.0f, 0.13f, 0.37f, 0.5f, 0.77f, 1.0f })
        {
            const auto text = param->getText (v, 100);
            if (text.isEmpty())
            {
                problems.add (name + ": empty text at " + juce::String (v));
                continue;
            }
            const float back = param->getValueForText (text);
            if (! (back >= 0.0f && back <= 1.0f))
                problems.add (name + ": text \"" + text + "\" parses to " + juce::String (back));
            else if (param->getText (back, 100) != text)
                problems.add (name + ": \"" + text + "\" reads back as \"" + param->getText (back, 100) + "\"");
        }
        // A value written by the host reads back (within the parameter's own quantisation).
        for (float v : { 0.0f, 0.25f, 1.0f })
        {
            param->setValueNotifyingHost (v);
            const float got = param->getValue();
            const float tolerance = param->isDiscrete() || steps < 0x7fffffff ? 1.0f / (float) std::max (1, steps - 1) : 1e-4f;
            if (! (std::abs (got - v) <= tolerance + 1e-5f))
                problems.add (name + ": set " + juce::String (v) + ", reads " + juce::String (got));
        }
        param->setValueNotifyingHost (def);
    }
    if (! problems.isEmpty())
        return juce::String (problems.size()) + " problems, first: " + problems.joinIntoString ("; ").substring (0, 600);
    std::printf ("  %d parameters checked\n", params.size());
    return {};
}

Outcome checkAutomation()
{
    auto p = open();
    prepare (*p, 48000.0, 512);
    const auto params = automatable (*p);
    const int total = 48000 * 3;
    // Every parameter sweeps its whole range in 32-sample steps, each at its own rate.
    const auto bad = play (*p, total, 2, [] (int) { return 32; }, [&] (int at) {
        for (int i = 0; i < params.size(); ++i)
        {
            const double phase = (double) at / total * (1.0 + (i % 7)) + i * 0.1;
            params[i]->setValueNotifyingHost ((float) (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * phase)));
        }
    });
    std::printf ("  peak %.2f\n", bad.peak);
    return bad.verdict (loudBound);
}

Outcome checkRandomParameters()
{
    auto p = open();
    prepare (*p, 48000.0, 512);
    const auto params = automatable (*p);
    std::mt19937 rng (99);
    std::uniform_int_distribution<int> which (0, params.size() - 1), block (1, 512);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    const auto bad = play (*p, 48000 * 5, 2, [&] (int) { return block (rng); }, [&] (int) {
        for (int k = 0; k < 8; ++k)
            params[which (rng)]->setValueNotifyingHost (value (rng));
    });
    std::printf ("  peak %.2f\n", bad.peak);
    return bad.verdict (loudBound);
}

Outcome checkThreadedWrites()
{
    auto p = open();
    prepare (*p, 48000.0, 256);
    const auto params = automatable (*p);
    std::atomic<bool> stop { false };
    std::atomic<long> writes { 0 };
    std::thread writer ([&] {
        std::mt19937 rng (3);
        std::uniform_int_distribution<int> which (0, params.size() - 1);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        while (! stop.load())
        {
            params[which (rng)]->setValueNotifyingHost (value (rng));
            ++writes;
            if ((writes.load() & 63) == 0)
                std::this_thread::yield();
        }
    });
    const auto bad = play (*p, 48000 * 3, 2, [] (int) { return 256; });
    stop = true;
    writer.join();
    std::printf ("  %ld writes from the second thread, peak %.2f\n", writes.load(), bad.peak);
    return bad.verdict (loudBound);
}

Outcome checkReprepare()
{
    auto p = open();
    prepare (*p, 44100.0, 512);
    auto bad = play (*p, 44100, 2, [] (int) { return 512; });
    if (auto why = bad.verdict(); why.isNotEmpty())
        return "at 44.1 kHz: " + why;
    for (double rate : { 96000.0, 48000.0, 192000.0 })
    {
        prepare (*p, rate, 1024); // no releaseResources in between
        bad = play (*p, (int) rate / 2, 2, [] (int) { return 1024; });
        if (auto why = bad.verdict(); why.isNotEmpty())
            return "after re-preparing at " + juce::String (rate) + " Hz: " + why;
    }
    return {};
}

Outcome checkOversizedBlocks()
{
    // Two instances prepared for 256 samples get the same noise: one in blocks of up to 32 times
    // that, the other in the 256-sample pieces those blocks are made of. A long block must come
    // out exactly as its pieces do: processed in full, nothing skipped, written or read twice.
    constexpr int announced = 256;
    const int sizes[] = { 257, 512, 1000, 4096, 8192, 3 };
    std::vector<int> longBlocks, pieces;
    const int total = 48000 * 2;
    for (int done = 0, k = 0; done < total; ++k)
    {
        const int n = std::min (sizes[k % 6], total - done);
        longBlocks.push_back (n);
        for (int off = 0; off < n; off += announced)
            pieces.push_back (std::min (announced, n - off));
        done += n;
    }
    auto whole = open();
    auto cut = open();
    prepare (*whole, 48000.0, announced);
    prepare (*cut, 48000.0, announced);
    std::vector<float> outWhole, outCut;
    const auto bad = play (*whole, total, 2, [&] (int k) { return longBlocks[(size_t) k]; }, {}, &outWhole, 21);
    play (*cut, total, 2, [&] (int k) { return pieces[(size_t) k]; }, {}, &outCut, 21);
    if (auto why = bad.verdict(); why.isNotEmpty())
        return why;
    double energy = 0.0;
    for (size_t i = 0; i < outCut.size(); ++i)
    {
        if (outWhole[i] != outCut[i])
            return "long blocks differ from their pieces at sample " + juce::String ((int) i) + ": "
                 + juce::String (outWhole[i]) + " vs " + juce::String (outCut[i]);
        energy += (double) outCut[i] * outCut[i];
    }
    if (energy == 0.0)
        return "silent output";
    return {};
}

Outcome checkLayout (int ins, int outs)
{
    auto p = open();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
    for (int i = 1; i < p->getBusCount (true); ++i)
        layout.inputBuses.add (juce::AudioChannelSet::disabled());
    for (int i = 1; i < p->getBusCount (false); ++i)
        layout.outputBuses.add (juce::AudioChannelSet::disabled());
    if (! p->checkBusesLayoutSupported (layout))
        return "layout refused";
    if (! p->setBusesLayout (layout))
        return "setBusesLayout failed";
    if (p->getMainBusNumInputChannels() != ins || p->getMainBusNumOutputChannels() != outs)
        return "layout is " + juce::String (p->getMainBusNumInputChannels()) + " in, "
             + juce::String (p->getMainBusNumOutputChannels()) + " out";
    p->prepareToPlay (48000.0, 512);
    const auto bad = play (*p, 48000, ins, [] (int) { return 512; });
    if (auto why = bad.verdict(); why.isNotEmpty())
        return why;
    if (bad.peak == 0.0)
        return "silent output";
    return {};
}

/** The browser helpers this process started: running ones and ones that ended unreaped. */
struct Helpers
{
    std::vector<int> running;
    int zombies = 0;
};

Helpers helperChildren()
{
    Helpers out;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto close = stat.lastIndexOfChar (')');
        if (close < 0 || ! stat.startsWith (entry.getFile().getFileName() + " ("))
            continue;
        const auto name = stat.substring (stat.indexOfChar ('(') + 1, close);
        const auto rest = juce::StringArray::fromTokens (stat.substring (close + 2), " ", "");
        if (name != "brelm-webview" || rest.size() < 2 || rest[1].getIntValue() != (int) ::getpid())
            continue;
        if (rest[0] == "Z")
            ++out.zombies;
        else
            out.running.push_back (entry.getFile().getFileName().getIntValue());
    }
    return out;
}

/** True when a window below root belongs to process pid (by its _NET_WM_PID). */
bool hasWindowOf (Display* d, Window root, int pid)
{
    const Atom pidAtom = XInternAtom (d, "_NET_WM_PID", True);
    if (pidAtom == None)
        return false;
    std::vector<Window> todo { root };
    while (! todo.empty())
    {
        const Window w = todo.back();
        todo.pop_back();
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success && data != nullptr)
        {
            const bool match = format == 32 && count == 1 && (int) *reinterpret_cast<unsigned long*> (data) == pid;
            XFree (data);
            if (match)
                return true;
        }
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree (d, w, &rootOut, &parent, &children, &n) != 0 && children != nullptr)
        {
            todo.insert (todo.end(), children, children + n);
            XFree (children);
        }
    }
    return false;
}

/** Opens the editor of p in a window of its own and waits until the page's window (the one
    browser helper's) sits inside it. Empty outcome when it does; helper is then the helper. */
Outcome showEditor (juce::AudioPluginInstance& p, Display* display, std::unique_ptr<juce::AudioProcessorEditor>& editor, int& helper)
{
    editor.reset (p.createEditorIfNeeded());
    if (editor == nullptr)
        return "no editor created";
    if (editor->getWidth() <= 0 || editor->getHeight() <= 0)
        return "editor size " + juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight());
    editor->setVisible (true);
    editor->addToDesktop (0);
    // The page is drawn by the plug-in's browser helper; its window must end up inside ours.
    const auto window = (Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    helper = -1;
    bool embedded = false;
    for (int waited = 0; waited < 20000 && ! embedded; waited += 100)
    {
        pumpMessages (100);
        const auto helpers = helperChildren();
        helper = helpers.running.size() == 1 ? helpers.running[0] : -1;
        embedded = helper > 0 && hasWindowOf (display, window, helper);
    }
    if (helper < 0)
        return juce::String ((int) helperChildren().running.size()) + " browser helpers running while the editor is open";
    if (! embedded)
        return "the page's window never appeared inside the editor";
    return {};
}

/** Closes the editor as hosts do (the plug-in's view first, then its window) and waits for the
    browser helper to end and be reaped. */
Outcome closeEditor (juce::AudioPluginInstance& p, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    p.editorBeingDeleted (editor.get());
    editor.reset();
    Helpers left;
    for (int waited = 0; waited < 5000; waited += 100)
    {
        pumpMessages (100);
        left = helperChildren();
        if (left.running.empty() && left.zombies == 0)
            break;
    }
    if (! left.running.empty())
        return "the browser helper still runs after the editor closed";
    if (left.zombies > 0)
        return "the browser helper was not reaped after it ended";
    return {};
}

Outcome checkEditor()
{
    auto p = open();
    prepare (*p, 48000.0, 512);
    if (! p->hasEditor())
        return "no editor";
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return "no X display";
    std::unique_ptr<Display, int (*) (Display*)> closeDisplay (display, XCloseDisplay);
    for (int round = 1; round <= 2; ++round)
    {
        const auto at = "round " + juce::String (round) + ": ";
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        int helper = -1;
        if (auto why = showEditor (*p, display, editor, helper); why.isNotEmpty())
            return at + why;
        const auto bad = play (*p, 4800, 2, [] (int) { return 512; });
        if (auto why = bad.verdict(); why.isNotEmpty())
            return at + "with the editor open: " + why;
        if (auto why = closeEditor (*p, editor); why.isNotEmpty())
            return at + why;
        std::printf ("  round %d: page shown by helper %d, which ended with the editor\n", round, helper);
    }
    std::printf ("  %d X errors noted (atoms a bare X server lacks, windows already gone)\n", xErrors.load());
    return {};
}

int holdSeconds = 0;                  // --editor-hold: how long the editor stays open
std::atomic<bool> holdSilent { false }; // toggled by SIGUSR1: the held editor's input silent or noise
std::atomic<bool> holdEnded { false };  // set by SIGUSR2: the hold ends early
static_assert (std::atomic<bool>::is_always_lock_free, "flipped in a signal handler");

/** The editor kept open for holdSeconds while the instance plays as on a 48 kHz device with
    256-sample blocks, in real time on a thread of its own, as a host's audio thread does. Prints
    the editor's window once the page shows in it, then every change of a parameter that reaches
    the host (from the page, through the plug-in's controller), so that a script outside can work
    the page and watch the outcome. Fails when the browser helper ends while the editor is open. */
Outcome checkEditorHold()
{
    auto p = open (48000.0, 256);
    prepare (*p, 48000.0, 256);
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return "no X display";
    std::unique_ptr<Display, int (*) (Display*)> closeDisplay (display, XCloseDisplay);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int helper = -1;
    if (auto why = showEditor (*p, display, editor, helper); why.isNotEmpty())
        return why;
    std::printf ("  editor window 0x%lx shows the page of helper %d\n",
                 (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle(), helper);
    std::fflush (stdout);

    std::signal (SIGUSR1, [] (int) { holdSilent = ! holdSilent.load(); });
    std::signal (SIGUSR2, [] (int) { holdEnded = true; });
    std::atomic<bool> playing { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        std::minstd_rand noise (7);
        std::uniform_real_distribution<float> level (-0.25f, 0.25f);
        auto next = std::chrono::steady_clock::now();
        while (playing)
        {
            const bool silent = holdSilent;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, silent ? 0.0f : level (noise));
            p->processBlock (buffer, midi);
            midi.clear();
            next += std::chrono::microseconds (5333);
            std::this_thread::sleep_until (next);
        }
    });

    const auto params = automatable (*p);
    std::vector<float> last;
    for (auto* param : params)
        last.push_back (param->getValue());
    const auto start = juce::Time::getMillisecondCounterHiRes();
    Outcome why;
    while (juce::Time::getMillisecondCounterHiRes() - start < holdSeconds * 1000.0 && ! holdEnded && why.isEmpty())
    {
        pumpMessages (50);
        for (int i = 0; i < params.size(); ++i)
            if (const auto v = params[i]->getValue(); v != last[(size_t) i])
            {
                std::printf ("  parameter \"%s\" %.4f -> %.4f after %.1f s\n", params[i]->getName (64).toRawUTF8(),
                             (double) last[(size_t) i], (double) v, (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
                std::fflush (stdout);
                last[(size_t) i] = v;
            }
        const auto helpers = helperChildren();
        if (helpers.running.size() != 1 || helpers.running[0] != helper)
            why = "the browser helper ended while the editor was open";
    }
    playing = false;
    audio.join();
    if (why.isEmpty())
        why = closeEditor (*p, editor);
    return why;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace hostcheck;
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <bundle.vst3> [--editor] [--editor-hold=<seconds>] [--only=<name prefix>]\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // A plug-in that crashes the host still leaves a FAIL line naming the check.
    for (int sig : { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT })
        std::signal (sig, reportCrash);
    // As a host does: X errors (a bare server without a window manager lacks some of what JUCE
    // asks for) are noted, not fatal. JUCE installs no handler of its own inside a plug-in.
    XSetErrorHandler ([] (Display*, XErrorEvent*) {
        ++xErrors;
        return 0;
    });
    bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName();
    bool withEditor = false;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        withEditor = withEditor || arg == "--editor";
        if (arg.startsWith ("--only="))
            only = arg.fromFirstOccurrenceOf ("=", false, false);
        if (arg.startsWith ("--editor-hold="))
            holdSeconds = arg.fromFirstOccurrenceOf ("=", false, false).getIntValue();
    }

    Instance cold;
    run ("open-cold", [&]() -> Outcome {
        if (! juce::File (bundle).exists())
            return "no bundle at " + bundle;
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle);
        if (found.size() != 1)
            return juce::String (found.size()) + " plug-ins in the bundle";
        description = *found[0];
        const auto t0 = std::chrono::steady_clock::now();
        cold = open();
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
        std::printf ("  first instance in %.1f ms\n", ms);
        return {};
    });
    if (cold == nullptr)
        return 2;
    run ("open-warm", [&]() -> Outcome {
        // A second instance beside the first, then both closed and one opened again.
        auto second = open();
        prepare (*second, 48000.0, 512);
        prepare (*cold, 48000.0, 512);
        auto bad = play (*cold, 4800, 2, [] (int) { return 512; });
        cold.reset();
        second.reset();
        auto third = open();
        prepare (*third, 44100.0, 256);
        const auto bad3 = play (*third, 4410, 2, [] (int) { return 256; });
        if (auto why = bad.verdict(); why.isNotEmpty())
            return why;
        return bad3.verdict();
    });
    run ("info", checkInfo);
    run ("programs", checkPrograms);
    run ("programs-named", checkProgramsNamed);
    run ("lists-agree-with-vst3", checkListsAgree);
    run ("state-round-trip", checkStateRoundTrip);
    run ("state-restored-exactly", checkStateRestoredExactly);
    run ("state-restored-output", checkRestoredOutput);
    run ("parameters", checkParameters);

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        if (only.isNotEmpty() && ! juce::String ("audio-").startsWith (only) && ! only.startsWith ("audio-"))
            continue;
        auto p = open (rate, 1024);
        for (int block : { 1, 32, 64, 128, 256, 512, 1024, -1 })
        {
            const auto name = "audio-" + juce::String (rate / 1000.0, 1) + "k-" + (block > 0 ? juce::String (block) : juce::String ("varying"));
            // One-sample blocks are slow through the whole wrapper: a tenth of a second of them.
            run (name, [&] { return fixedBlocks (*p, rate, block, block == 1 ? 1 : 5); });
        }
    }
    run ("automation-32", checkAutomation);
    run ("random-parameters", checkRandomParameters);
    run ("threaded-parameter-writes", checkThreadedWrites);
    run ("reprepare-without-release", checkReprepare);
    run ("blocks-larger-than-announced", checkOversizedBlocks);
    run ("process-before-prepare", checkProcessBeforePrepare);
    run ("process-after-release", checkProcessAfterRelease);
    run ("process-after-smaller-prepare", checkProcessAfterSmallerPrepare);
    run ("layout-stereo", [] { return checkLayout (2, 2); });
    run ("layout-mono", [] { return checkLayout (1, 1); });
    run ("layout-mono-to-stereo", [] { return checkLayout (1, 2); });
    if (withEditor)
        run ("editor-twice", checkEditor);
    if (holdSeconds > 0)
        run ("editor-hold", checkEditorHold);

    std::printf ("%s: %d failed\n", failures == 0 ? "all checks passed" : "host check FAILED", failures);
    return failures == 0 ? 0 : 1;
}
