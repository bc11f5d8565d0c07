/*
 * Shows the product's page in a web view and keeps that view's size in step with the native window
 * around it. Construction wires page requests and events to the protocol, restores the saved scale
 * and starts the timer. A tick may measure the real widths, which corrects zoom or updates clip,
 * and then lets the protocol run. A resize records its scale in the processor's winScale, where
 * the next editor finds it, and puts measuring back to every tick.
 */
#include "OvShellEditor.h"

#include "OvPageResources.h"
#include "OvShellProcessor.h"
#include "OvWebViewFolder.h"

#include <cmath>

namespace ov
{

ShellEditor::ShellEditor (ShellProcessor& owner)
    : juce::AudioProcessorEditor (owner), shell (owner), protocol (owner, *this)
{
    const auto& d = shell.getDescriptor();

    auto options = WebViewOptions()
                       .withUserDataFolder (webViewDataFolder())
                       .withBackgroundColour (juce::Colour (background))
                       .withResourceProvider ([this] (const juce::String& path)
                                              { return findPageResource (shell.getDescriptor(), path); })
                       .withEventListener ("ov", [this] (const juce::var& payload) { protocol.handle (payload); });
    browser = std::make_unique<WebView> (std::move (options));
    browser->onPageRestarting = [this] { protocol.pageRestarting(); };
    addAndMakeVisible (*browser);

    // Read before the limits apply: applying them resizes the editor, which records a scale.
    const double saved = shell.winScale.load();
    setResizable (true, false);
    // For a 900 by 660 page this allows 360 by 264 up to 1800 by 1320, which is scale 0.4 to 2.
    setResizeLimits ((2 * d.width) / 5, (2 * d.height) / 5, 2 * d.width, 2 * d.height);
    if (auto* c = getConstrainer())
        c->setFixedAspectRatio ((double) d.width / (double) d.height);

    const double s = startScale (saved, fitScale());
    setSize (juce::roundToInt (d.width * s), juce::roundToInt (d.height * s));

    browser->goToResourceRoot();
    startTimer (33);
}

ShellEditor::~ShellEditor()
{
    // The timer callback uses the browser, so it stops first. The browser is reset here and not
    // left to member destruction, because geometry and states are declared after it and would be
    // gone before it.
    stopTimer();
    protocol.releaseGestures();
    browser.reset();
}

void ShellEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (background));
}

void ShellEditor::placeBrowser()
{
    if (browser != nullptr)
        browser->setBounds (0, 0, juce::roundToInt (getWidth() * zoom), juce::roundToInt (getHeight() * zoom));
}

void ShellEditor::resized()
{
    placeBrowser();
    if (getWidth() > 50)
        shell.winScale = (double) getWidth() / (double) shell.getDescriptor().width;
    tick = 0;
}

double ShellEditor::fitScaleFor (const juce::Rectangle<int>* usableArea, int pageWidth, int pageHeight)
{
    if (usableArea == nullptr)
        return 1.0;
    const double fit = std::min (usableArea->getHeight() * 0.86 / pageHeight, usableArea->getWidth() * 0.88 / pageWidth);
    if (! std::isfinite (fit))
        return 1.0;
    return std::max (fit, 0.4);
}

double ShellEditor::startScale (double savedScale, double fit)
{
    // Slightly wider than 0.4 to 2, so a scale recorded at a limit after rounding to whole pixels
    // still counts. Saved 1.5 with a fit of 1.2 opens at 1.2.
    if (savedScale > 0.39 && savedScale < 2.01)
        return std::min (fit, savedScale);
    return std::min (fit, 1.0);
}

double ShellEditor::fitScale() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    // While the constructor runs the editor is not showing yet, so the primary display decides.
    if (isShowing())
        display = displays.getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display != nullptr && display->userArea.isEmpty())
        display = nullptr; // the stand-in JUCE keeps when there is no screen

    const auto& d = shell.getDescriptor();
    return display != nullptr ? fitScaleFor (&display->userArea, d.width, d.height) : fitScaleFor (nullptr, d.width, d.height);
}

void ShellEditor::resizeToScale (double z)
{
    const auto& d = shell.getDescriptor();
    setSize (juce::roundToInt (d.width * z), juce::roundToInt (d.height * z));
}

bool ShellEditor::emitState (const juce::var& state)
{
    // The callback uses the browser unchecked, so hasPage() must hold here.
    return states.send (state, [this] (const juce::var& s) { return browser->emitEventIfBrowserIsVisible ("ovState", s); });
}

void ShellEditor::measure()
{
    auto* peer = getPeer();
    if (peer == nullptr || browser == nullptr)
        return;

    // H: the editor's own window; when the editor sits inside a bigger window of ours (the
    // standalone program's), its width in the same device pixels.
    int h = 0;
    if (&peer->getComponent() == this)
        h = geometry.widthOf ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
    else
        h = juce::roundToInt (getWidth() * juce::Component::getApproximateScaleFactorForComponent (this)
                              * peer->getPlatformScaleFactor());
    const int o = geometry.widthOf (geometry.firstChildOf (browser->getSocketWindow()));
    const int i = browser->getPageViewWidth();
    // A width under 50 counts as not ready and leaves zoom and clip as they were.
    if (h < 50 || o < 50 || i < 50)
        return;

    // With h 1800 and o 900, r is 2: zoom doubles, the browser gets twice the width and a later
    // tick measures again. Differences up to 1.5 percent are tolerated, so rounding does not keep
    // triggering corrections.
    const double r = (double) h / (double) o;
    if (std::abs (r - 1.0) > 0.015 && r * zoom > 0.4 && r * zoom < 4.0)
    {
        zoom *= r;
        placeBrowser();
        return;
    }
    // Reached when the widths agree or zoom may go no further: 1000 visible of a 1250 wide page
    // gives 0.8.
    clip = juce::jlimit (0.2, 1.0, (double) std::min (h, o) / (double) i);
}

void ShellEditor::timerCallback()
{
    // The standalone program's window: its minimise button only asks a window manager, and does
    // nothing without one, so the title bar shows just the close button. Hidden, not removed:
    // taking it out changes the window's style, which makes JUCE recreate the native window.
    if (auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent()))
        if (auto* minimise = window->getMinimiseButton(); minimise != nullptr && minimise->isVisible())
            minimise->setVisible (false);
    // About five seconds of measuring on every tick, then about once a second.
    if (tick < 150 || tick % 30 == 0)
        measure();
    ++tick;
    browser->followShowing();
    protocol.tick();
}

} // namespace ov
