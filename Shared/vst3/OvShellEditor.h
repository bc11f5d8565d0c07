#pragma once

#include "OvPageProtocol.h"
#include "OvWebStateFilter.h"
#include "OvWebView.h"
#include "OvX11Geometry.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ov
{

class ShellProcessor;

/** The processor's window: the product's page in a web view, kept at the page's proportions,
    with a 33 ms timer that measures how much of the page shows and sends the page its state. */
class ShellEditor : public juce::AudioProcessorEditor, public juce::Timer, private PageProtocol::Window
{
public:
    explicit ShellEditor (ShellProcessor& owner);
    ~ShellEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** The largest window scale the editor's display allows. */
    double fitScale() const override;

    /** The fit for a display's usable area (logical pixels; none: 1) and a page size. */
    static double fitScaleFor (const juce::Rectangle<int>* usableArea, int pageWidth, int pageHeight);
    /** The scale a new editor opens at, from the saved scale (0: none) and the fit. */
    static double startScale (double savedScale, double fit);

    WebView* getWebView() noexcept { return browser.get(); }
    const PageProtocol& getProtocol() const noexcept { return protocol; }
    double getZoom() const noexcept { return zoom; }

    static constexpr juce::uint32 background = 0xff050506;

private:
    bool hasPage() const override { return browser != nullptr; }
    double visibleFraction() const override { return clip; }
    void resizeToScale (double scale) override;
    bool emitState (const juce::var& state) override;
    void measure();
    void placeBrowser();

    ShellProcessor& shell;
    PageProtocol protocol;
    std::unique_ptr<WebView> browser;
    int32_t tick = 0;
    double zoom = 1.0;
    double clip = 1.0;
    X11Geometry geometry;
    WebStateFilter states;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellEditor)
};

} // namespace ov
