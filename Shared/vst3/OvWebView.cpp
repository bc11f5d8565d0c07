/*
 * Shows a web page drawn by a separate helper process inside a JUCE component. The constructor
 * makes the window socket, then starts the helper with that socket's id; from then on calls go out
 * as frames through helper->send(), and answers come back in handleFrame(), where script results
 * find their callback by id. When the helper ends or can't start, helperEnded() fails the waiting
 * scripts and removes the embedded window, leaving the plain background.
 */
#include "OvWebView.h"

#include <cstdlib>

namespace ov
{

namespace
{
bool hasDisplay()
{
    const char* name = std::getenv ("DISPLAY");
    const auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return name != nullptr && *name != 0 && d != nullptr && ! d->totalArea.isEmpty();
}

juce::String hexColour (juce::Colour c)
{
    // The alpha is left out: 0xff1A2B3C gives "#1a2b3c".
    return "#" + c.toDisplayString (false).toLowerCase();
}
} // namespace

WebView::WebView (WebViewOptions o)
    : options (std::move (o))
{
    setOpaque (true);
    if (! hasDisplay())
        return; // nothing to embed into: the background stays

    // The embedded window may take the keyboard focus but not resize this component.
    embed = std::make_unique<juce::XEmbedComponent> (true, false);
    addAndMakeVisible (*embed);
    socketWindow = embed->getHostWindowID();

    if (options.userDataFolder != juce::File())
        options.userDataFolder.createDirectory();

    helper = std::make_unique<WebHelperProcess>();
    // Set before start(), whose reader thread can bring in frames at once.
    helper->onFrame = [this] (const wire::Frame& f) { handleFrame (f); };
    helper->onGone = [this] { helperEnded(); };

    WebHelperProcess::Launch launch;
    launch.program = WebHelperProcess::findProgram();
    launch.socketWindow = socketWindow;
    launch.userDataFolder = options.userDataFolder;
    launch.background = hexColour (options.background);
    // A failed start never calls onGone, so the clean-up is called here.
    if (! helper->start (launch))
        helperEnded();
}

WebView::~WebView()
{
    helper.reset(); // ends the helper before its window's socket goes
    embed.reset();
}

void WebView::goToResourceRoot()
{
    if (helper != nullptr)
        helper->send ({ wire::Type::navigate, { getResourceProviderRoot().toStdString() } });
}

bool WebView::emitEventIfBrowserIsVisible (const juce::String& eventId, const juce::var& payload)
{
    // False tells the caller that the page did not get the event; true means only that it was
    // handed to the helper's queue.
    if (! isShowing() || ! isHelperRunning() || ! pageShown)
        return false;
    helper->send ({ wire::Type::emit, { eventId.toStdString(), juce::JSON::toString (payload, true).toStdString() } });
    return true;
}

void WebView::evaluateJavascript (const juce::String& script, std::function<void (const EvaluationResult&)> callback)
{
    if (! isHelperRunning())
    {
        if (callback != nullptr)
            callback ({ false, {}, "no page" });
        return;
    }
    const auto id = std::to_string (nextEvaluation++);
    // Stored before the script is sent. Without a callback nothing is stored, and the result frame
    // is then ignored for want of an entry.
    if (callback != nullptr)
        evaluations[id] = std::move (callback);
    helper->send ({ wire::Type::evaluate, { id, script.toStdString() } });
}

void WebView::paint (juce::Graphics& g)
{
    g.fillAll (options.background);
}

void WebView::resized()
{
    if (embed != nullptr)
        embed->setBounds (getLocalBounds());
    if (isHelperRunning())
    {
        // The global scale is multiplied in: a width of 800 at a scale of 1.5 is sent as 1200.
        const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
        helper->send ({ wire::Type::size, { std::to_string (juce::roundToInt (getWidth() * scale)),
                                            std::to_string (juce::roundToInt (getHeight() * scale)) } });
    }
}

void WebView::visibilityChanged()
{
    followShowing();
}

void WebView::followShowing()
{
    const int showing = isShowing() ? 1 : 0;
    // Only a change is sent, and showingSent moves only with a running helper, so a state is not
    // marked as sent when it was not.
    if (showing == showingSent || ! isHelperRunning())
        return;
    showingSent = showing;
    helper->send ({ wire::Type::visible, { showing != 0 ? "1" : "0" } });
}

void WebView::handleFrame (const wire::Frame& f)
{
    switch (f.type)
    {
        case wire::Type::request:
            answerRequest (f.field (0), juce::String::fromUTF8 (f.field (1).c_str()));
            break;

        case wire::Type::event:
        {
            auto it = options.eventListeners.find (juce::String::fromUTF8 (f.field (0).c_str()));
            if (it == options.eventListeners.end() || it->second == nullptr)
                break;
            // Any JSON value, not only objects and arrays: listeners judge the payload themselves.
            it->second (juce::JSON::fromString (juce::String::fromUTF8 (f.field (1).data(), (int) f.field (1).size())));
            break;
        }

        case wire::Type::result:
        {
            auto it = evaluations.find (f.field (0));
            if (it == evaluations.end())
                break;
            // Moved out and erased before the call: the callback may start another evaluation,
            // which changes the map.
            auto callback = std::move (it->second);
            evaluations.erase (it);
            EvaluationResult r;
            const auto text = juce::String::fromUTF8 (f.field (2).data(), (int) f.field (2).size());
            r.ok = f.field (1) == "1";
            if (r.ok)
                r.value = juce::JSON::fromString (text);
            else
                r.error = text;
            callback (r);
            break;
        }

        case wire::Type::loaded:
            if (onPageLoaded != nullptr)
                onPageLoaded (juce::String::fromUTF8 (f.field (0).c_str()));
            break;

        case wire::Type::viewSize:
            pageViewWidth = std::atoi (f.field (0).c_str());
            break;

        case wire::Type::rendering:
            renderingPath = juce::String::fromUTF8 (f.field (0).c_str());
            renderingReason = juce::String::fromUTF8 (f.field (1).c_str());
            break;

        case wire::Type::shown:
            pageShown = f.field (0) != "0";
            break;

        case wire::Type::pageEnded:
            // Field 1 is "1" when the page is being started again; otherwise the quit makes the
            // helper leave, which leads through onGone to helperEnded().
            if (f.field (1) == "1")
            {
                ++pageRestarts;
                if (onPageRestarting != nullptr)
                    onPageRestarting();
            }
            else
            {
                // It stays down: the helper goes, and the background shows as after a crash.
                helper->send ({ wire::Type::quit, {} });
            }
            break;

        default:
            break;
    }
}

void WebView::answerRequest (const std::string& id, const juce::String& path)
{
    std::optional<WebResource> found;
    if (options.resourceProvider != nullptr)
        found = options.resourceProvider (path);

    if (! found.has_value())
    {
        // Each request is answered under its id, "0" standing for no resource, also when no
        // provider is set.
        helper->send ({ wire::Type::resource, { id, "0", {}, {} } });
        return;
    }
    // Built with its length, so binary data with zero bytes in it stays whole.
    std::string bytes (reinterpret_cast<const char*> (found->data.data()), found->data.size());
    helper->send ({ wire::Type::resource, { id, "1", found->mimeType.toStdString(), std::move (bytes) } });
}

void WebView::helperEnded()
{
    // The page is gone; what stays is the background. Unanswered scripts learn it now.
    auto waiting = std::move (evaluations);
    // A moved-from map has no promised content, so it is emptied before callbacks run that may add
    // to it.
    evaluations.clear();
    for (auto& e : waiting)
        e.second ({ false, {}, "the page has ended" });

    if (embed != nullptr)
    {
        removeChildComponent (embed.get());
        embed.reset();
    }
    pageViewWidth = 0;
    repaint();
}

} // namespace ov
