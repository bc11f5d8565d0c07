// The real editor on a (virtual) X display: its browser helper starts, shows the embedded
// page, and page and processor talk through the "ov" and "ovState" events. The helper draws on
// the CPU on the display's software OpenGL, brings the page back when its web process dies,
// and hides the page while its window can't be seen.

#include "BrelmEngine.h"
#include "OvShellEditor.h"
#include "OvWebRendering.h"
#include "OvShellProcessor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <juce_gui_basics/juce_gui_basics.h>
#include <sstream>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

/** Runs the message loop until the condition holds or the time is up. */
template <typename Condition>
bool pumpUntil (Condition done, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }
    return true;
}

void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

/** Evaluates a script in the page and waits for its value. */
juce::var evaluate (ov::WebView& view, const juce::String& script)
{
    bool done = false;
    juce::var value;
    view.evaluateJavascript (script, [&] (const ov::WebView::EvaluationResult& r)
    {
        value = r.ok ? r.value : juce::var ("error: " + r.error);
        done = true;
    });
    EXPECT_TRUE (pumpUntil ([&] { return done; })) << script;
    return value;
}

/** Polls a page expression until it is true. */
bool pageBecomes (ov::WebView& view, const juce::String& expression, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (evaluate (view, "!!(" + expression + ")").equals (true))
            return true;
        pumpFor (30);
    }
    return false;
}

struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun.add (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.add (index); }
    juce::Array<int> begun, ended;
};

int indexOf (ov::ShellProcessor& p, const juce::String& id)
{
    auto* param = p.getParameters().getParameter (id);
    return param != nullptr ? param->getParameterIndex() : -1;
}

bool processAlive (int pid)
{
    return pid > 0 && ::kill (pid, 0) == 0;
}

/** The WebKit web process the helper runs the page in (0 when there is none). */
int webProcessOf (int helper)
{
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const int pid = entry.getFileName().getIntValue();
        if (pid <= 0)
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks, so read from its last ")".
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto rest = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (name == "WebKitWebProces" && rest.size() > 1 && rest[1].getIntValue() == helper)
            return pid;
    }
    return 0;
}

/** The process's environment, one "NAME=value" per element. */
juce::StringArray environmentOf (int pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/environ", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    juce::StringArray out;
    std::string item;
    while (std::getline (all, item, '\0'))
        out.add (item);
    return out;
}

/** A display connection of the test's own, as another program (a window manager, a host) has. */
struct XConnection
{
    XConnection() : display (XOpenDisplay (nullptr)) {}
    ~XConnection() { if (display != nullptr) XCloseDisplay (display); }
    Display* display;
};

class EditorView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // As a host would: X errors (a bare server without a window manager lacks some of the
        // atoms JUCE asks for) are noted, not fatal. JUCE leaves this to the host in plug-ins.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no X display";
        processor = std::make_unique<ov::ShellProcessor>();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        open();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        ::unsetenv ("BRELM_WEBVIEW_RENDERING");
    }

    void open()
    {
        editor.reset (dynamic_cast<ov::ShellEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        ASSERT_NE (editor->getWebView(), nullptr);
        ASSERT_TRUE (pumpUntil ([this] { return editor->getProtocol().isReady(); }, 30000))
            << "the page never said ready";
    }

    void close()
    {
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    ov::WebView& view() { return *editor->getWebView(); }

    std::unique_ptr<ov::ShellProcessor> processor;
    std::unique_ptr<ov::ShellEditor> editor;
};

TEST_F (EditorView, PageAndProcessorTalk)
{
    // The state events reach the page's own listeners, with their fields in order.
    evaluate (view(), "window.__seen = []; window.__JUCE__.backend.addEventListener('ovState', "
                      "function (d) { window.__seen.push(Object.keys(d).join(',')); window.__last = d; }); 0");
    ASSERT_TRUE (pageBecomes (view(), "window.__seen.length >= 3"));
    EXPECT_EQ (evaluate (view(), "window.__seen[window.__seen.length - 1]").toString(),
               "p,x,peak,rms,clip,bpm,playing,ppq,hasPos");
    EXPECT_TRUE (evaluate (view(), "typeof window.__last.p.out === 'number' && window.__last.p.bypass === false"
                                   " && typeof window.__last.x === 'object'").equals (true));

    // A restored state makes the next update a full one, with the restored view state.
    juce::MemoryBlock saved;
    processor->setUiText ("{\"view\":7}");
    processor->getStateInformation (saved);
    evaluate (view(), "window.__full = null; window.__JUCE__.backend.addEventListener('ovState', "
                      "function (d) { if ('ui' in d) window.__full = d; }); 0");
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (pageBecomes (view(), "window.__full"));
    EXPECT_EQ (evaluate (view(), "window.__full.ui").toString(), "{\"view\":7}");
    EXPECT_TRUE (evaluate (view(), "window.__full.sr === 48000 && window.__full.standalone === false").equals (true));

    // The page sets a host parameter.
    auto* out = processor->getParameters().getRawParameterValue ("out");
    ASSERT_NE (out, nullptr);
    evaluate (view(), "window.__JUCE__.backend.emitEvent('ov', {t: 'set', id: 'out', v: -6}); 0");
    EXPECT_TRUE (pumpUntil ([out] { return std::abs (out->load() + 6.0f) < 1e-4f; }));
    ASSERT_TRUE (pageBecomes (view(), "window.__last.p.out === -6"));
}

TEST_F (EditorView, TheFaceFollowsTheHostAndItsChainReachesTheEngine)
{
    // A value the host sets shows on the face.
    auto* out = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters().getParameter ("out"));
    ASSERT_NE (out, nullptr);
    out->setValueNotifyingHost (out->convertTo0to1 (-9.0f));
    EXPECT_TRUE (pageBecomes (view(), "document.querySelector('.knob[data-id=\"out\"]')"
                                      ".getAttribute('aria-valuetext') === '\\u22129.0 dB'"));

    // A module added from the vault joins the engine's chain, and the engine's report of it
    // comes back to the face.
    auto* rack = dynamic_cast<brm::Engine*> (&processor->getEngine());
    ASSERT_NE (rack, nullptr);
    ASSERT_FALSE (rack->orderIds().contains ("delay"));
    evaluate (view(), "document.querySelector('.medal[data-id=\"delay\"]')"
                      ".dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter'})); 0");
    EXPECT_TRUE (pumpUntil ([rack] { return rack->orderIds().contains ("delay"); }));
    EXPECT_TRUE (pageBecomes (view(), "document.querySelector('#rackList .unit[data-id=\"delay\"]')"));
}

TEST_F (EditorView, OnlyThePagesOwnFilesAndAddress)
{
    // Files the page has are served with their type; anything else is refused.
    evaluate (view(), "window.__css = null; fetch('brm.css?v=3').then(function (r) { window.__css = r.status + ' ' "
                      "+ r.headers.get('content-type'); }); 0");
    ASSERT_TRUE (pageBecomes (view(), "window.__css"));
    EXPECT_EQ (evaluate (view(), "window.__css").toString(), "200 text/css");

    evaluate (view(), "window.__missing = null; fetch('fonts/brm.css').then(function (r) { window.__missing = "
                      "'status ' + r.status; }, function () { window.__missing = 'refused'; }); 0");
    ASSERT_TRUE (pageBecomes (view(), "window.__missing"));
    EXPECT_EQ (evaluate (view(), "window.__missing").toString(), "status 404");

    // Leaving for another address is refused; the page stays.
    evaluate (view(), "window.__stay = 1; location.href = 'http://127.0.0.1:9/'; 0");
    pumpFor (600);
    EXPECT_TRUE (evaluate (view(), "location.href === 'ovres://page/' && window.__stay === 1").equals (true));
}

TEST_F (EditorView, ClosingEndsTheGestureAndTheHelper)
{
    GestureLog log;
    processor->addListener (&log);
    const int blend = indexOf (*processor, "blend");

    evaluate (view(), "window.__JUCE__.backend.emitEvent('ov', {t: 'grab', id: 'blend', v: true}); 0");
    ASSERT_TRUE (pumpUntil ([&] { return log.begun.contains (blend); }));
    EXPECT_FALSE (log.ended.contains (blend));

    const int helper = view().helperProcessId();
    EXPECT_TRUE (processAlive (helper));
    close();
    EXPECT_TRUE (log.ended.contains (blend));
    EXPECT_FALSE (processAlive (helper)); // ended and reaped with the editor
    processor->removeListener (&log);

    // A new window is a fresh handshake.
    open();
    EXPECT_TRUE (editor->getProtocol().isReady());
}

TEST_F (EditorView, ACrashedHelperLeavesTheBackgroundAndTheAudio)
{
    const int helper = view().helperProcessId();
    ASSERT_TRUE (processAlive (helper));
    ::kill (helper, SIGKILL);
    ASSERT_TRUE (pumpUntil ([this] { return ! view().isHelperRunning(); }));

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getARGB(), 0xff050506u);

    // Audio goes on: a sine still comes through the strip at its level.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double peak = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (block * 512 + i) / 48000.0));
        processor->processBlock (buffer, midi);
        if (block > 20)
            peak = std::max (peak, (double) buffer.getMagnitude (0, 512));
    }
    EXPECT_GT (peak, 0.1);

    // The editor keeps ticking without a page and without complaint.
    pumpFor (200);
    EXPECT_FALSE (view().isHelperRunning());
}

} // namespace

namespace
{

TEST_F (EditorView, TheRenderingPathFollowsTheRendererOrTheVariable)
{
    // The virtual display's OpenGL is Mesa's software renderer: the helper takes the CPU path,
    // and the page's web process inherits Skia's CPU rendering.
    struct Case { const char* variable; const char* path; bool skiaOnCpu; };
    const Case cases[] = {
        { nullptr, "cpu", true },
        { "gpu", "gpu", false },
        { "cpu", "cpu", true },
        { "auto", "cpu", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.variable != nullptr ? c.variable : "(unset)");
        if (c.variable != nullptr)
            ::setenv ("BRELM_WEBVIEW_RENDERING", c.variable, 1);
        else
            ::unsetenv ("BRELM_WEBVIEW_RENDERING");
        close();
        open();
        ASSERT_TRUE (pumpUntil ([this] { return view().getRenderingPath().isNotEmpty(); }));
        EXPECT_EQ (view().getRenderingPath(), c.path);
        const auto reason = view().getRenderingReason().toStdString();
        if (c.variable == nullptr || juce::String (c.variable) == "auto")
            EXPECT_TRUE (ov::rendering::isSoftwareRenderer (reason) || reason.rfind ("no OpenGL", 0) == 0) << reason;
        else
            EXPECT_EQ (reason, "forced");

        const int web = webProcessOf (view().helperProcessId());
        ASSERT_GT (web, 0);
        EXPECT_EQ (environmentOf (web).contains ("WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"), c.skiaOnCpu);
        EXPECT_TRUE (evaluate (view(), "1 + 1").equals (2));
    }
}

TEST_F (EditorView, AKilledWebProcessBringsThePageBackWithItsViewState)
{
    // The page keeps a view state of its own: a case opened on the face.
    const juce::String sat = "document.querySelector('#rackList .unit[data-id=\"sat\"]')";
    evaluate (view(), sat + ".querySelector('.mini.expand').click(); 0");
    ASSERT_TRUE (pumpUntil ([this] { return processor->getUiText().contains ("\"sat\""); }));
    auto* out = processor->getParameters().getParameter ("out");
    out->setValueNotifyingHost (out->convertTo0to1 (-4.0f));

    const int helper = view().helperProcessId();
    for (int restart = 1; restart <= 3; ++restart)
    {
        SCOPED_TRACE (restart);
        const int web = webProcessOf (helper);
        ASSERT_GT (web, 0);
        const auto killed = juce::Time::getMillisecondCounter();
        ::kill (web, SIGKILL);
        ASSERT_TRUE (pumpUntil ([&] { return view().getPageRestarts() == restart && editor->getProtocol().isReady(); }, 5000));
        // A new page, with the view state and the values it had, answering within 5 s.
        EXPECT_TRUE (pageBecomes (view(), sat + ".classList.contains('open') && window.__stale === undefined", 5000));
        EXPECT_TRUE (pageBecomes (view(), "document.querySelector('.knob[data-id=\"out\"]')"
                                          ".getAttribute('aria-valuetext') === '\\u22124.0 dB'", 5000));
        EXPECT_LT (juce::Time::getMillisecondCounter() - killed, 5000u);
        EXPECT_NE (webProcessOf (helper), web);
        EXPECT_EQ (view().helperProcessId(), helper);
        evaluate (view(), "window.__stale = 1; 0");
    }

    // A fourth death within the minute: the page stays down, and the editor shows its
    // background as after a crashed helper, with the audio untouched.
    ::kill (webProcessOf (helper), SIGKILL);
    ASSERT_TRUE (pumpUntil ([this] { return ! view().isHelperRunning(); }, 5000));
    EXPECT_EQ (view().getPageRestarts(), 3);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getARGB(), 0xff050506u);
}

TEST_F (EditorView, ThePageIsHiddenWhileItsWindowCannotBeSeen)
{
    XConnection x;
    ASSERT_NE (x.display, nullptr);
    const auto top = (Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    std::vector<Window> covers;
    const int screen = DefaultScreen (x.display);
    const int screenWidth = DisplayWidth (x.display, screen), screenHeight = DisplayHeight (x.display, screen);
    auto coverWith = [&] (int left, int top_, int width, int height)
    {
        XSetWindowAttributes a {};
        a.override_redirect = True;
        covers.push_back (XCreateWindow (x.display, RootWindow (x.display, screen), left, top_, (unsigned) width, (unsigned) height,
                                         0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a));
        XMapRaised (x.display, covers.back());
        XFlush (x.display);
    };
    auto uncover = [&]
    {
        for (auto w : covers)
            XDestroyWindow (x.display, w);
        covers.clear();
        XFlush (x.display);
    };

    // The page counts its animation frames.
    evaluate (view(), "window.__frames = 0; (function f () { window.__frames++; requestAnimationFrame(f); })(); 0");
    ASSERT_TRUE (pageBecomes (view(), "document.visibilityState === 'visible' && window.__frames > 5"));

    // Half covered, the page is seen and goes on.
    coverWith (0, 0, screenWidth, 300);
    const auto before = evaluate (view(), "window.__frames");
    pumpFor (700);
    EXPECT_TRUE (evaluate (view(), "document.visibilityState === 'visible' && window.__frames > " + before.toString() + " + 5").equals (true));
    uncover();

    struct Case { const char* name; std::function<void()> hide, show; };
    const Case cases[] = {
        { "the window fully covered", [&] { coverWith (0, 0, screenWidth, screenHeight); }, uncover },
        { "the window covered by two windows together",
          [&] { coverWith (0, 0, screenWidth, 400); coverWith (0, 400, screenWidth, screenHeight - 400); }, uncover },
        { "the top-level window unmapped",
          [&] { XUnmapWindow (x.display, top); XFlush (x.display); },
          [&] { XMapWindow (x.display, top); XFlush (x.display); } },
        { "the editor component hidden",
          [&] { editor->setVisible (false); },
          [&] { editor->setVisible (true); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.hide();
        EXPECT_TRUE (pageBecomes (view(), "document.visibilityState === 'hidden'", 5000));
        EXPECT_TRUE (pumpUntil ([this] { return ! view().isPageShown(); }, 2000));
        const auto frames = evaluate (view(), "window.__frames");
        pumpFor (500);
        EXPECT_TRUE (evaluate (view(), "window.__frames").equals (frames)) << "animation frames ran while hidden";

        // Seen again, the page goes on where it was.
        c.show();
        EXPECT_TRUE (pageBecomes (view(), "document.visibilityState === 'visible'", 5000));
        EXPECT_TRUE (pageBecomes (view(), "window.__frames > " + frames.toString() + " + 5", 5000));
        EXPECT_TRUE (pumpUntil ([this] { return view().isPageShown(); }, 2000));
    }
    EXPECT_EQ (view().getPageRestarts(), 0);
}

TEST_F (EditorView, ThePageStillAnswersAfterTwoMinutes)
{
    const int web = webProcessOf (view().helperProcessId());
    ASSERT_GT (web, 0);
    evaluate (view(), "window.__states = 0; window.__JUCE__.backend.addEventListener('ovState', "
                      "function () { window.__states++; }); 0");
    pumpFor (120000);

    // The same page in the same web process, still hearing the editor and answering it (in
    // silence the editor sends about five updates a second: the repeats the page has heard wait).
    EXPECT_EQ (view().getPageRestarts(), 0);
    EXPECT_EQ (webProcessOf (view().helperProcessId()), web);
    EXPECT_TRUE (evaluate (view(), "window.__states > 400 && document.visibilityState === 'visible'").equals (true));
    evaluate (view(), "window.__JUCE__.backend.emitEvent('ov', {t: 'set', id: 'blend', v: 25}); 0");
    auto* blend = processor->getParameters().getRawParameterValue ("blend");
    EXPECT_TRUE (pumpUntil ([blend] { return std::abs (blend->load() - 25.0f) < 1e-4f; }, 5000));
}

} // namespace
