#pragma once

#include "OvWebHelperProcess.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ov
{

/** One file the page asked for. */
struct WebResource
{
    std::vector<std::byte> data;
    juce::String mimeType;
};

/** How a web view is set up; fixed when it is made. */
struct WebViewOptions
{
    using ResourceProvider = std::function<std::optional<WebResource> (const juce::String& path)>;
    using EventListener = std::function<void (const juce::var& payload)>;

    ResourceProvider resourceProvider;
    std::map<juce::String, EventListener> eventListeners;
    juce::File userDataFolder;
    juce::Colour background { 0xff050506 };

    WebViewOptions withResourceProvider (ResourceProvider p) const { auto o = *this; o.resourceProvider = std::move (p); return o; }
    WebViewOptions withEventListener (const juce::String& id, EventListener l) const { auto o = *this; o.eventListeners[id] = std::move (l); return o; }
    WebViewOptions withUserDataFolder (const juce::File& f) const { auto o = *this; o.userDataFolder = f; return o; }
    WebViewOptions withBackgroundColour (juce::Colour c) const { auto o = *this; o.background = c; return o; }
};

/** A browser view of the page, drawn by the helper program in its own process and embedded
    here as an X11 window. Until the helper shows the page, and for good when it has ended,
    the view shows its background colour. Page files come only from the resource provider,
    under getResourceProviderRoot(); the page reaches the listeners through
    window.__JUCE__.backend.emitEvent and hears events through addEventListener. */
class WebView : public juce::Component
{
public:
    explicit WebView (WebViewOptions options);
    ~WebView() override;

    static juce::String getResourceProviderRoot() { return "ovres://page/"; }

    /** Loads the provider's root, which serves "index.html". */
    void goToResourceRoot();

    /** Sends an event to the page, but only while this view is showing and the page is alive
        and can be seen; false when it was not sent. */
    bool emitEventIfBrowserIsVisible (const juce::String& eventId, const juce::var& payload);

    struct EvaluationResult
    {
        bool ok = false;
        juce::var value;      // the script's value, as JSON would carry it
        juce::String error;
    };

    /** Runs a script in the page; the callback, if any, gets its value on the message thread. */
    void evaluateJavascript (const juce::String& script, std::function<void (const EvaluationResult&)> callback = {});

    bool isHelperRunning() const noexcept { return helper != nullptr && helper->isRunning(); }
    int helperProcessId() const noexcept { return helper != nullptr ? helper->processId() : -1; }

    /** The X11 window the page's window is embedded in (0 without a display). */
    unsigned long getSocketWindow() const noexcept { return socketWindow; }
    /** The width of the page's view inside the helper, in device pixels (0 until known). */
    int getPageViewWidth() const noexcept { return pageViewWidth; }

    /** How the helper draws the page: "cpu" or "gpu" (empty until it has said), and why. */
    const juce::String& getRenderingPath() const noexcept { return renderingPath; }
    const juce::String& getRenderingReason() const noexcept { return renderingReason; }
    /** False while the helper's window can't be seen: the page is hidden and hears no events. */
    bool isPageShown() const noexcept { return pageShown; }
    /** How often the page's web process has ended and the page been loaded again. */
    int getPageRestarts() const noexcept { return pageRestarts; }

    /** Tells the helper when this view starts or stops showing (the editor's timer calls it:
        a hidden ancestor tells its children nothing). */
    void followShowing();

    /** Called whenever the page has finished loading (tests wait for it). */
    std::function<void (const juce::String& url)> onPageLoaded;
    /** Called when the page's web process has ended; the page is being loaded again. */
    std::function<void()> onPageRestarting;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void handleFrame (const wire::Frame& f);
    void answerRequest (const std::string& id, const juce::String& path);
    void helperEnded();

    WebViewOptions options;
    std::unique_ptr<juce::XEmbedComponent> embed;
    std::unique_ptr<WebHelperProcess> helper;
    unsigned long socketWindow = 0;
    int pageViewWidth = 0;
    juce::String renderingPath, renderingReason;
    bool pageShown = true;
    int pageRestarts = 0;
    int showingSent = -1; // the last "visible" frame: 1, 0, or -1 for none yet
    uint64_t nextEvaluation = 1;
    std::map<std::string, std::function<void (const EvaluationResult&)>> evaluations;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebView)
};

} // namespace ov
