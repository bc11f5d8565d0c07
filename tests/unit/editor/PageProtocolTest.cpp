// The editor's half of the page's conversation, without a browser: "ov" payloads in, the
// "ovState" events it would send out.

#include "OvPageProtocol.h"
#include "OvShellProcessor.h"

#include <gtest/gtest.h>

namespace
{

// Feeds JSON messages to ov::PageProtocol and checks what they lead to: the states and resize
// requests a fake window records, and the parameters, gestures and UI text in a real processor.
// The fixture builds a new processor, window and protocol for each test. States leave either on
// tick() or as the answer to "ready", and the tests switch the window's flags between calls to
// hide or remove the page. A full update has the keys of a plain one followed by ui, sr and
// standalone, so comparing key lists tells the two apart.
struct FakeWindow : ov::PageProtocol::Window
{
    bool hasPage() const override { return page; }
    double fitScale() const override { return fit; }
    double visibleFraction() const override { return clip; }
    void resizeToScale (double s) override { scales.push_back (s); }
    bool emitState (const juce::var& state) override
    {
        // A hidden page refuses the state and nothing is recorded, so sent holds delivered states
        // only. The false return is how the protocol learns that an update is still owed.
        if (! hears)
            return false;
        sent.push_back (state);
        return true;
    }

    bool page = true;
    bool hears = true;
    // Lies between the zoom requests 1 and 1.25, so one passes unchanged and the other is cut to
    // this value.
    double fit = 1.0907;
    double clip = 1.0;
    std::vector<double> scales;
    std::vector<juce::var> sent;
};

juce::var payload (const juce::String& json)
{
    // JSON::parse returns a void var for malformed text instead of failing, so a typo in a payload
    // reaches the protocol as something that is not an object.
    return juce::JSON::parse (json);
}

// Keeps the parameter indexes of gesture begins and ends in the order they arrive. A log is local
// to its test while the processor belongs to the fixture, so the test must remove the listener
// before the log goes out of scope.
struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begun.push_back (i); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ended.push_back (i); }
    std::vector<int> begun, ended;
};

// The names come out in the order the properties were set, so a comparison checks order as well as
// presence. A var that is not an object gives an empty string.
juce::String keysOf (const juce::var& v)
{
    juce::StringArray keys;
    if (auto* o = v.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys.joinIntoString (",");
}

class Protocol : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // prepareToPlay does not itself change what getSampleRate() reports, so the rate is set
        // here first. The same 44100 is expected later as "sr".
        processor.setRateAndBufferSizeDetails (44100.0, 256);
        processor.prepareToPlay (44100.0, 256);
    }

    // Reads the value in the parameter's own units, such as -6.5 for "out", not the normalised 0
    // to 1. The id must exist, because an unknown one gives a null pointer here.
    float value (const char* id) { return processor.getParameters().getRawParameterValue (id)->load(); }
    int indexOf (const char* id) { return processor.getParameters().getParameter (id)->getParameterIndex(); }

    ov::ShellProcessor processor;
    FakeWindow window;
    // Declared last because it is built on the two members above; it is also destroyed first,
    // while the processor it ends held gestures on is still alive.
    ov::PageProtocol protocol { processor, window };
};

TEST_F (Protocol, NothingIsSentBeforeReadyThenAFullUpdate)
{
    protocol.tick();
    protocol.tick();
    protocol.handle (payload (R"({"t":"set","id":"in","v":3})"));
    EXPECT_TRUE (window.sent.empty());
    EXPECT_FALSE (protocol.isReady());

    processor.setUiText ("{\"open\":true}");
    // The answer is sent from inside handle(), so one state is there without a tick.
    protocol.handle (payload (R"({"t":"ready"})"));
    ASSERT_EQ (window.sent.size(), 1u);
    EXPECT_EQ (keysOf (window.sent[0]), "p,x,peak,rms,clip,bpm,playing,ppq,hasPos,ui,sr,standalone");
    EXPECT_EQ (window.sent[0]["ui"].toString(), "{\"open\":true}");
    EXPECT_EQ ((double) window.sent[0]["sr"], 44100.0);
    EXPECT_FALSE ((bool) window.sent[0]["standalone"]);

    // Later ticks are plain updates; one after a state restore is full again.
    protocol.tick();
    protocol.tick();
    ASSERT_EQ (window.sent.size(), 3u);
    EXPECT_EQ (keysOf (window.sent[2]), "p,x,peak,rms,clip,bpm,playing,ppq,hasPos");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // Restoring the very state just saved still calls for a full update: the restore counts, not a
    // difference in values. Three states are out by now, so the next two ticks fill indexes 3 and
    // 4.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    protocol.tick();
    protocol.tick();
    EXPECT_EQ (keysOf (window.sent[3]), "p,x,peak,rms,clip,bpm,playing,ppq,hasPos,ui,sr,standalone");
    EXPECT_EQ (keysOf (window.sent[4]), "p,x,peak,rms,clip,bpm,playing,ppq,hasPos");

    // Without a page nothing goes out, ready or not.
    window.page = false;
    protocol.tick();
    // Five are the answer to "ready", two plain ticks and the two after the restore.
    EXPECT_EQ (window.sent.size(), 5u);
}

TEST_F (Protocol, AFullUpdateTheHiddenPageMissedIsOwedUntilItHearsOne)
{
    // The empty case keeps back() off an empty vector, so a missing update shows as a failed
    // comparison.
    auto sentKeys = [this] { return window.sent.empty() ? juce::String() : keysOf (window.sent.back()); };
    const juce::String full = "p,x,peak,rms,clip,bpm,playing,ppq,hasPos,ui,sr,standalone";
    const juce::String plain = "p,x,peak,rms,clip,bpm,playing,ppq,hasPos";

    // "ready" while the page's window is hidden: the answer is held until the page can hear it.
    processor.setUiText ("{\"exp\":[\"comp\"]}");
    window.hears = false;
    protocol.handle (payload (R"({"t":"ready"})"));
    // Both ticks are refused, and neither refusal may turn the owed full update into a plain one.
    protocol.tick();
    protocol.tick();
    EXPECT_TRUE (window.sent.empty());
    window.hears = true;
    protocol.tick();
    EXPECT_EQ (sentKeys(), full);
    EXPECT_EQ (window.sent.back()["ui"].toString(), "{\"exp\":[\"comp\"]}");
    protocol.tick();
    EXPECT_EQ (sentKeys(), plain);

    // A state restored while hidden reaches the page when it shows again, with its view state.
    juce::MemoryBlock saved;
    // Set before saving, so that the saved block carries it. The page last heard the "comp" text
    // and plain updates have no ui, so "sat" can reach it only through a full update.
    processor.setUiText ("{\"exp\":[\"sat\"]}");
    processor.getStateInformation (saved);
    window.hears = false;
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    protocol.tick();
    protocol.tick();
    window.hears = true;
    protocol.tick();
    EXPECT_EQ (sentKeys(), full);
    EXPECT_EQ (window.sent.back()["ui"].toString(), "{\"exp\":[\"sat\"]}");

    // A reloaded page hears nothing until it says "ready", then a full update; the gesture the
    // old page held ends with it.
    GestureLog log;
    processor.addListener (&log);
    protocol.handle (payload (R"({"t":"grab","id":"blend","v":true})"));
    protocol.pageRestarting();
    EXPECT_EQ (log.ended, std::vector<int> ({ indexOf ("blend") }));
    EXPECT_FALSE (protocol.isReady());
    // Counted after the restart, so the tick that follows must add nothing although the window can
    // hear.
    const auto before = window.sent.size();
    protocol.tick();
    EXPECT_EQ (window.sent.size(), before);
    protocol.handle (payload (R"({"t":"ready"})"));
    EXPECT_EQ (sentKeys(), full);
    EXPECT_EQ (window.sent.back()["ui"].toString(), "{\"exp\":[\"sat\"]}");
    processor.removeListener (&log);
}

TEST_F (Protocol, StateCarriesValuesByKindAndTheRackReport)
{
    // Both values are set before "ready", so the first state sent already has to carry them.
    protocol.handle (payload (R"({"t":"set","id":"bypass","v":true})"));
    protocol.handle (payload (R"({"t":"set","id":"out","v":-6.5})"));
    // Written straight into the processor, since this test runs no audio that would produce
    // levels.
    processor.peakLevel = 0.7f;
    processor.rmsLevel = 0.25f;
    window.clip = 0.8;
    protocol.handle (payload (R"({"t":"ready"})"));

    const auto s = window.sent.back();
    const auto& d = processor.getDescriptor();
    // Cuts the list just after ",bypass", which pins the first four ids without naming the rest;
    // the count below then covers the whole parameter list.
    ASSERT_EQ (keysOf (s["p"]).upToFirstOccurrenceOf (",bypass", true, false), "in,blend,out,bypass");
    EXPECT_EQ (s["p"].getDynamicObject()->getProperties().size(), (int) d.params.size());
    EXPECT_TRUE (s["p"]["bypass"].isBool() && (bool) s["p"]["bypass"]);
    EXPECT_TRUE (s["p"]["out"].isDouble());
    EXPECT_FLOAT_EQ ((float) (double) s["p"]["out"], -6.5f);
    // One choice parameter is enough to show that the kind travels as an int, so the loop stops at
    // the first.
    for (const auto& spec : d.params)
        if (spec.kind == ov::ParamSpec::kindChoice)
        {
            EXPECT_TRUE (s["p"][spec.id.toRawUTF8()].isInt()) << spec.id;
            break;
        }
    EXPECT_TRUE (s["x"]["order"].isArray());
    EXPECT_TRUE (s["x"]["mods"].isObject());
    EXPECT_FLOAT_EQ ((float) (double) s["peak"], 0.7f);
    EXPECT_FLOAT_EQ ((float) (double) s["rms"], 0.25f);
    EXPECT_DOUBLE_EQ ((double) s["clip"], 0.8);
    // No play head is attached in this test, so the tempo is the 120 used without a host and no
    // position is reported.
    EXPECT_DOUBLE_EQ ((double) s["bpm"], 120.0);
    EXPECT_FALSE ((bool) s["hasPos"]);

    // The peak is reported once; the RMS stays.
    protocol.tick();
    EXPECT_EQ ((double) window.sent.back()["peak"], 0.0);
    EXPECT_FLOAT_EQ ((float) (double) window.sent.back()["rms"], 0.25f);
}

TEST_F (Protocol, SetClampsAndChecksTypes)
{
    struct Case { const char* json; const char* id; float expected; };
    const juce::String longId = juce::String::repeatedString ("x", 70);
    // The rows run in order on one processor, so a message that must do nothing is checked against
    // the value left by the row before. For example, true sets "in" to 1 and the string "5" leaves
    // it at 1; -100 is clamped to -24, which null and "IN" then leave alone. Moving a row changes
    // what the next ones must expect.
    const Case cases[] = {
        { R"({"t":"set","id":"in","v":30})", "in", 24.0f },
        { R"({"t":"set","id":"in","v":true})", "in", 1.0f },
        { R"({"t":"set","id":"in","v":"5"})", "in", 1.0f },            // a string: nothing
        { R"({"t":"set","id":"in","v":-7.25})", "in", -7.25f },
        { R"({"t":"set","id":"in","v":-100})", "in", -24.0f },
        { R"({"t":"set","id":"in","v":null})", "in", -24.0f },
        { R"({"t":"set","id":"IN","v":3})", "in", -24.0f },            // ids are exact
        { R"({"t":"set","id":"blend","v":50})", "blend", 50.0f },
        { R"({"t":"set","id":"bypass","v":true})", "bypass", 1.0f },
        { R"({"t":"set","id":"bypass","v":0})", "bypass", 0.0f },
        { R"({"t":"Set","id":"blend","v":10})", "blend", 50.0f },       // unknown type
        { R"(["set","blend",10])", "blend", 50.0f },                    // not an object
    };
    for (const auto& c : cases)
    {
        protocol.handle (payload (c.json));
        EXPECT_FLOAT_EQ (value (c.id), c.expected) << c.json;
    }

    // Only the first 64 characters of an id count: 70 characters name nothing.
    auto* o = new juce::DynamicObject();
    o->setProperty ("t", "set");
    // This makes 73 characters. Cut to 64 it is "out" followed by 61 x's, still no parameter, so
    // "out" keeps its default of 0.
    o->setProperty ("id", "out" + longId);
    o->setProperty ("v", 5.0);
    // The var takes a counted reference to the new object and frees it, so nothing here deletes
    // it.
    protocol.handle (juce::var (o));
    EXPECT_FLOAT_EQ (value ("out"), 0.0f);
}

TEST_F (Protocol, GrabsBeginAndEndOnceAndCloseEndsThem)
{
    GestureLog log;
    processor.addListener (&log);
    const int blend = indexOf ("blend"), out = indexOf ("out");
    {
        // A protocol of its own in an inner scope, so that its destructor runs before the last
        // check on the log.
        ov::PageProtocol p (processor, window);
        p.handle (payload (R"({"t":"grab","id":"blend","v":true})"));
        p.handle (payload (R"({"t":"grab","id":"blend","v":true})"));
        p.handle (payload (R"({"t":"grab","id":"out","v":false})"));      // never grabbed
        p.handle (payload (R"({"t":"grab","id":"out","v":1})"));          // not a boolean
        p.handle (payload (R"({"t":"grab","id":"nothing","v":true})"));   // no such parameter
        // Five messages leave a single begin: the repeated grab does not nest, and the other three
        // change neither list. Unlike "set", which takes true as 1, "grab" does not take 1 as
        // true.
        EXPECT_EQ (log.begun, std::vector<int> ({ blend }));
        EXPECT_TRUE (log.ended.empty());

        p.handle (payload (R"({"t":"grab","id":"out","v":true})"));
        p.handle (payload (R"({"t":"grab","id":"out","v":false})"));
        p.handle (payload (R"({"t":"grab","id":"out","v":false})"));
        // The second release finds nothing held, so "out" ends once.
        EXPECT_EQ (log.ended, std::vector<int> ({ out }));
        EXPECT_EQ (p.heldGestures(), juce::StringArray ("blend"));
    }
    // The protocol went with its editor, and with it the held gesture on blend.
    EXPECT_EQ (log.ended, std::vector<int> ({ out, blend }));
    processor.removeListener (&log);
}

TEST_F (Protocol, UiZoomAndEngineMessages)
{
    protocol.handle (payload (R"({"t":"ui","v":"{\"a\":1}"})"));
    EXPECT_EQ (processor.getUiText(), "{\"a\":1}");
    protocol.handle (payload (R"({"t":"ui","v":5})"));
    EXPECT_EQ (processor.getUiText(), "{\"a\":1}");
    auto* o = new juce::DynamicObject();
    o->setProperty ("t", "ui");
    o->setProperty ("v", juce::String::repeatedString ("u", 9000));
    protocol.handle (juce::var (o));
    // Text that is too long is cut to its first 8000 characters, not refused like the number
    // above.
    EXPECT_EQ (processor.getUiText().length(), 8000);

    struct Case { const char* json; double scale; };
    // The scale is held between 0.5 and the window's fit: 10 comes out as 1.0907 and 0.1 as 0.5,
    // while 0.75 and 1 pass as they are.
    const Case zooms[] = {
        { R"({"t":"zoom","v":1.25})", 1.0907 },   // limited by the display's fit
        { R"({"t":"zoom","v":10})", 1.0907 },
        { R"({"t":"zoom","v":0.75})", 0.75 },
        { R"({"t":"zoom","v":0.1})", 0.5 },
        { R"({"t":"zoom","v":1})", 1.0 },
    };
    for (const auto& z : zooms)
    {
        // Emptied for each row, so the count shows that every message asks for exactly one resize,
        // even when its scale was limited.
        window.scales.clear();
        protocol.handle (payload (z.json));
        ASSERT_EQ (window.scales.size(), 1u) << z.json;
        EXPECT_DOUBLE_EQ (window.scales[0], z.scale) << z.json;
    }
    window.scales.clear();
    // A string or a missing value asks for no resize at all; it does not fall back to a default
    // scale.
    protocol.handle (payload (R"({"t":"zoom","v":"1.5"})"));
    protocol.handle (payload (R"({"t":"zoom"})"));
    EXPECT_TRUE (window.scales.empty());

    // "msg" reaches the rack: a new chain order shows in its report.
    protocol.handle (payload (R"({"t":"msg","v":{"cmd":"order","order":["eq","comp"]}})"));
    protocol.handle (payload (R"({"t":"ready"})"));
    const auto order = window.sent.back()["x"]["order"];
    ASSERT_TRUE (order.isArray());
    // Exactly the two modules named in the message, so the new order replaces the old chain and is
    // not merged into it.
    ASSERT_EQ (order.size(), 2);
    EXPECT_EQ (order[0].toString(), "eq");
    EXPECT_EQ (order[1].toString(), "comp");
}

} // namespace
