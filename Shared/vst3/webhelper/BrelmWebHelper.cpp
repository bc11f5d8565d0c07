// The page's browser, in a process of its own: the only program of ours that loads GTK and
// WebKit, so that a host with another toolkit (or another GTK) never meets them. The editor
// starts it with the X11 window to embed into and talks to it over two pipes (fd 3 in, fd 4
// out) with the frames of OvWebWire.h. It serves nothing itself: every page file is asked of
// the editor, and navigation anywhere but the page's own scheme is refused. It picks the
// rendering path that works where it runs (OvWebRendering.h), reloads the page when WebKit's
// web process dies, and shows the page to WebKit only while its window can be seen.

#include "BrelmRendererProbe.h"
#include "BrelmWindowWatch.h"
#include "OvWebRendering.h"
#include "OvWebWire.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{

constexpr int inFd = 3, outFd = 4;
constexpr const char* scheme = "ovres";
constexpr const char* root = "ovres://page/";

// Defines window.__JUCE__.backend before any page script runs.
constexpr const char* bridgeScript = R"JS(
(function () {
  if (window.__JUCE__) return;
  var sink = window.webkit.messageHandlers.ovbridge;
  var listeners = new Map();
  var nextId = 1;
  var backend = {
    emitEvent: function (eventId, object) {
      var text;
      try { text = JSON.stringify(object === undefined ? null : object); } catch (e) { return; }
      sink.postMessage(JSON.stringify([String(eventId), text]));
    },
    addEventListener: function (eventId, handler) {
      var id = String(eventId), n = nextId++;
      if (!listeners.has(id)) listeners.set(id, new Map());
      listeners.get(id).set(n, handler);
      return [id, n];
    },
    removeEventListener: function (token) {
      if (!Array.isArray(token)) return;
      var m = listeners.get(token[0]);
      if (m) m.delete(token[1]);
    }
  };
  Object.defineProperty(window, '__JUCE__', {
    value: Object.freeze({ backend: Object.freeze(backend) }), writable: false, configurable: false });
  Object.defineProperty(window, '__ovDeliver', {
    value: function (eventId, object) {
      var m = listeners.get(eventId);
      if (!m) return;
      Array.from(m.values()).forEach(function (h) { try { h(object); } catch (e) { console.error(e); } });
    }, writable: false, configurable: false, enumerable: false });
})();
)JS";

// A web process that keeps dying is not restarted for ever: this many reloads in a minute.
constexpr int maxRestarts = 3;
constexpr gint64 restartWindowUs = 60 * G_USEC_PER_SEC;
constexpr int probeTimeoutMs = 3000;

// The state the callbacks share. It lives on main's stack and reaches them as a data pointer; they
// run on the GTK main loop, so nothing is locked. main never returns once it exists, so the
// pointers stay valid.
struct Helper
{
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;
    ov::wire::Decoder decoder;
    // Requests waiting for the editor's answer, by the id sent with them. Each entry owns one
    // reference, given back in answerResource or at the end of main.
    std::map<std::string, WebKitURISchemeRequest*> pending;
    int lastWidth = -1, lastHeight = -1;
    std::unique_ptr<brelm::WindowWatch> watch;
    std::deque<gint64> restarts; // when the page was last reloaded after its process died
    // Set when the restart limit is hit and not cleared again: from then on a process's end causes
    // neither a reload nor a message.
    bool down = false;
};

// Every frame to the editor leaves through here. SIGPIPE is ignored in main, so a closed pipe
// shows up as a failed write and ends the process at once.
void send (const ov::wire::Frame& f)
{
    if (! ov::wire::writeAll (outFd, ov::wire::encode (f)))
        std::_Exit (0); // the editor has gone
}

std::string jsonString (const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s)
    {
        if (c == '"' || c == '\\') { out += '\\'; out += (char) c; }
        else if (c < 0x20) { char b[8]; std::snprintf (b, sizeof b, "\\u%04x", c); out += b; }
        else out += (char) c;
    }
    return out + "\"";
}

// The slash at the end of root is part of the test, so a host that merely begins with page does
// not pass. A null address is refused.
bool isOurs (const char* uri)
{
    return uri != nullptr && std::strncmp (uri, root, std::strlen (root)) == 0;
}

// Forwards a page file's request to the editor and returns without answering; WebKit waits until
// answerResource finds the request again by its id. The path goes with its query, so a request for
// app.js?v=2 at the root is sent as /app.js?v=2.
void onSchemeRequest (WebKitURISchemeRequest* request, gpointer data)
{
    auto& h = *static_cast<Helper*> (data);
    static unsigned long counter = 0;
    const auto id = std::to_string (++counter);

    const char* uri = webkit_uri_scheme_request_get_uri (request);
    // Everything after "ovres://page": the path with its query.
    std::string rest = uri != nullptr ? uri : "";
    const std::string prefix = std::string (scheme) + "://page";
    rest = rest.compare (0, prefix.size(), prefix) == 0 ? rest.substr (prefix.size()) : std::string();

    g_object_ref (request);
    h.pending[id] = request;
    send ({ ov::wire::Type::request, { id, rest } });
}

// Completes one request from the fields id, found flag, content type and body. An id that is not
// pending, such as that of a second answer to the same request, is ignored. Any found flag other
// than 1 gives an empty 404 of type text/plain.
void answerResource (Helper& h, const ov::wire::Frame& f)
{
    auto it = h.pending.find (f.field (0));
    if (it == h.pending.end())
        return;
    auto* request = it->second;
    h.pending.erase (it);

    const bool found = f.field (1) == "1";
    const auto& body = f.field (3);
    GBytes* bytes = g_bytes_new (body.data(), found ? body.size() : 0);
    GInputStream* stream = g_memory_input_stream_new_from_bytes (bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new (stream, found ? (gint64) body.size() : 0);
    webkit_uri_scheme_response_set_status (response, found ? 200 : 404, found ? "OK" : "Not Found");
    const char* type = found ? f.field (2).c_str() : "text/plain";
    webkit_uri_scheme_response_set_content_type (response, type);
    // Scripts see the type only through the headers.
    SoupMessageHeaders* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append (headers, "Content-Type", type);
    // The response takes ownership of the headers, so they are not released below.
    webkit_uri_scheme_response_set_http_headers (response, headers);
    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
    g_object_unref (stream);
    g_bytes_unref (bytes);
    g_object_unref (request);
}

void onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
{
    JSCValue* value = webkit_javascript_result_get_js_value (result);
    if (! jsc_value_is_string (value))
        return;
    gchar* text = jsc_value_to_string (value);
    // [eventId, jsonText], made by the bridge script.
    JSCContext* context = jsc_value_get_context (value);
    JSCValue* parsed = jsc_value_new_from_json (context, text);
    g_free (text);
    if (parsed == nullptr)
        return;
    if (jsc_value_is_array (parsed))
    {
        JSCValue* id = jsc_value_object_get_property_at_index (parsed, 0);
        JSCValue* json = jsc_value_object_get_property_at_index (parsed, 1);
        if (jsc_value_is_string (id) && jsc_value_is_string (json))
        {
            gchar* idText = jsc_value_to_string (id);
            gchar* jsonText = jsc_value_to_string (json);
            send ({ ov::wire::Type::event, { idText, jsonText } });
            g_free (idText);
            g_free (jsonText);
        }
        g_object_unref (id);
        g_object_unref (json);
    }
    g_object_unref (parsed);
}

// Carries an evaluation's id from handle to onEvaluated, which deletes it whether or not an answer
// is wanted.
struct Evaluation
{
    std::string id;
    bool wantsAnswer;
};

void onEvaluated (GObject* source, GAsyncResult* res, gpointer data)
{
    auto* e = static_cast<Evaluation*> (data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (source), res, &error);
    if (e->wantsAnswer)
    {
        if (value == nullptr)
        {
            send ({ ov::wire::Type::result, { e->id, "0", error != nullptr ? error->message : "failed" } });
        }
        else
        {
            // undefined has no JSON form, so it is answered as null, like any value that yields no
            // JSON.
            gchar* json = jsc_value_is_undefined (value) ? nullptr : jsc_value_to_json (value, 0);
            send ({ ov::wire::Type::result, { e->id, "1", json != nullptr ? json : "null" } });
            g_free (json);
        }
    }
    if (value != nullptr)
        g_object_unref (value);
    if (error != nullptr)
        g_error_free (error);
    delete e;
}

void evaluate (Helper& h, const std::string& script, Evaluation* e)
{
    webkit_web_view_evaluate_javascript (h.view, script.c_str(), (gssize) script.size(), nullptr, nullptr,
                                         nullptr, onEvaluated, e);
}

// TRUE means the decision was made here; FALSE leaves it to WebKit's default. New windows are
// refused whatever their address, navigation only when it leaves the page's root.
gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    {
        auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
        const char* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));
        if (! isOurs (uri))
        {
            webkit_policy_decision_ignore (decision);
            return TRUE;
        }
    }
    return FALSE;
}

const char* terminationName (WebKitWebProcessTerminationReason reason)
{
    switch (reason)
    {
        case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "memory";
        default: return "ended";
    }
}

// The page's process has gone (crashed, over its memory limit, or killed): load the page again,
// which starts a new one, and the editor answers its "ready" as at any start.
void onWebProcessTerminated (WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto& h = *static_cast<Helper*> (data);
    const char* why = terminationName (reason);
    const gint64 now = g_get_monotonic_time();
    // Only restarts younger than a minute count. With reloads at 0, 10 and 20 seconds, a death at
    // 50 finds three and gives up, while one at 65 has dropped the first, finds two and reloads.
    while (! h.restarts.empty() && now - h.restarts.front() >= restartWindowUs)
        h.restarts.pop_front();

    if (h.down)
        return;
    if ((int) h.restarts.size() >= maxRestarts)
    {
        h.down = true;
        std::fprintf (stderr, "brelm-webview: the page's web process %s again, after %d restarts within a minute: "
                              "the page stays down\n", why, maxRestarts);
        send ({ ov::wire::Type::pageEnded, { why, "0" } });
        return;
    }
    h.restarts.push_back (now);
    std::fprintf (stderr, "brelm-webview: the page's web process %s: reloading the page (restart %d)\n",
                  why, (int) h.restarts.size());
    // Sent before the load starts, so the editor hears of the end before anything from the new
    // page. The second field tells whether a reload follows.
    send ({ ov::wire::Type::pageEnded, { why, "1" } });
    webkit_web_view_load_uri (view, root);
}

// WebKit takes an unmapped view for a hidden one: the document's visibility becomes "hidden",
// animation frames stop and nothing is painted. The plug keeps the size the editor gave it.
void showPage (Helper& h, bool seen)
{
    // Only the view is hidden, not the plug: WindowWatch reads the plug's own map state, and with
    // the plug hidden it would not find it viewable again.
    if (seen)
        gtk_widget_show (GTK_WIDGET (h.view));
    else
        gtk_widget_hide (GTK_WIDGET (h.view));
    send ({ ov::wire::Type::shown, { seen ? "1" : "0" } });
}

void onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_FINISHED)
    {
        const char* uri = webkit_web_view_get_uri (view);
        send ({ ov::wire::Type::loaded, { uri != nullptr ? uri : "" } });
    }
}

void onSizeAllocate (GtkWidget* widget, GdkRectangle* area, gpointer data)
{
    auto& h = *static_cast<Helper*> (data);
    const int scale = gtk_widget_get_scale_factor (widget);
    // The allocation is in logical pixels and the editor gets device pixels: 400 by 300 at scale 2
    // is reported as 800 by 600.
    const int w = area->width * scale, hgt = area->height * scale;
    if (w == h.lastWidth && hgt == h.lastHeight)
        return;
    h.lastWidth = w;
    h.lastHeight = hgt;
    send ({ ov::wire::Type::viewSize, { std::to_string (w), std::to_string (hgt) } });
}

// Carries out one frame from the editor. It runs only from onInput, inside the main loop, when
// view, plug and watch all exist. Types with no case here are ignored.
void handle (Helper& h, const ov::wire::Frame& f)
{
    using ov::wire::Type;
    switch (f.type)
    {
        case Type::navigate:
            if (isOurs (f.field (0).c_str()))
                webkit_web_view_load_uri (h.view, f.field (0).c_str());
            break;
        case Type::resource:
            answerResource (h, f);
            break;
        case Type::emit:
            // The name is quoted here, but the second field goes in as it stands and has to be
            // JSON text already: gain and 0.5 give the call __ovDeliver("gain",0.5). The test in
            // front makes the event a no-op where the bridge is not installed.
            evaluate (h, "window.__ovDeliver && window.__ovDeliver(" + jsonString (f.field (0)) + "," + f.field (1) + ");",
                      new Evaluation { {}, false });
            break;
        case Type::evaluate:
            evaluate (h, f.field (1), new Evaluation { f.field (0), true });
            break;
        case Type::size:
        {
            const int w = std::atoi (f.field (0).c_str()), hgt = std::atoi (f.field (1).c_str());
            if (w > 0 && hgt > 0)
                gtk_window_resize (GTK_WINDOW (h.plug), w, hgt);
            break;
        }
        case Type::visible:
            h.watch->setEditorShows (f.field (0) != "0");
            break;
        case Type::quit:
            gtk_main_quit();
            break;
        default:
            break;
    }
}

// Runs whenever the input pipe has data or is closed. One read can bring several frames or part of
// one, so complete frames are handled until the decoder needs more, and the rest waits there for
// the next call. Returning TRUE keeps the watch.
gboolean onInput (GIOChannel*, GIOCondition condition, gpointer data)
{
    auto& h = *static_cast<Helper*> (data);
    // Data is read before a hang-up is acted on, so frames written just before the editor closed
    // the pipe are still handled.
    if ((condition & G_IO_IN) != 0)
    {
        char buffer[65536];
        const auto n = ::read (inFd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return TRUE;
        if (n > 0)
        {
            h.decoder.feed (buffer, (size_t) n);
            ov::wire::Frame f;
            for (;;)
            {
                const auto status = h.decoder.next (f);
                if (status == ov::wire::Decoder::Step::needMore)
                    return TRUE;
                if (status == ov::wire::Decoder::Step::broken)
                    break;
                handle (h, f);
            }
        }
    }
    gtk_main_quit(); // the editor has gone, or the stream broke
    return FALSE;
}

const char* argument (int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], name) == 0)
            return argv[i + 1];
    return nullptr;
}

// Decides the rendering path before GTK and WebKit start; the CPU path is set partly through
// the environment, which WebKit's web process inherits.
ov::rendering::Choice chooseRendering()
{
    using namespace ov::rendering;
    const char* forced = std::getenv (environmentVariable);
    auto mode = parseMode (forced);
    if (mode == Mode::unknown)
    {
        std::fprintf (stderr, "brelm-webview: %s=%s is neither cpu, gpu nor auto: deciding as for auto\n",
                      environmentVariable, forced);
        mode = Mode::automatic;
    }
    brelm::RendererProbe probe;
    // A forced mode starts no driver at all here; choose then gets a probe that is not ok and has
    // no text.
    if (mode == Mode::automatic)
        probe = brelm::probeRenderer (probeTimeoutMs);
    const auto choice = choose (mode, probe.ok, probe.text);
    if (choice.path == Path::cpu)
        ::setenv ("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 1);
    return choice;
}

} // namespace

// Sets everything up in a fixed order, then stays in the GTK loop until the editor leaves or asks
// it to quit. It returns 0 when the parent is not the expected one, 2 without --socket and 3 when
// GTK cannot start.
int main (int argc, char** argv)
{
    // End with the editor's process, whatever becomes of it.
    ::prctl (PR_SET_PDEATHSIG, SIGTERM);
    const char* parent = argument (argc, argv, "--parent");
    // The death signal covers only a parent that ends after prctl. If the editor was gone before,
    // this process has a new parent by now, and the id no longer matches.
    if (parent == nullptr || (long) ::getppid() != std::atol (parent))
        return 0;
    std::signal (SIGPIPE, SIG_IGN);
    // WebKit's own processes must not hold our pipes open after we end.
    ::fcntl (inFd, F_SETFD, FD_CLOEXEC);
    ::fcntl (outFd, F_SETFD, FD_CLOEXEC);

    const char* socketText = argument (argc, argv, "--socket");
    const char* dataFolder = argument (argc, argv, "--data");
    const char* background = argument (argc, argv, "--background");
    if (socketText == nullptr)
        return 2;

    // Comes before GTK because the probe forks, which needs a process with no other threads.
    const auto rendering = chooseRendering();

    // GtkPlug exists only for X11, and GDK might otherwise pick Wayland; the choice has to be made
    // before gtk_init_check opens a display.
    gdk_set_allowed_backends ("x11");
    int gtkArgc = 1;
    char* gtkArgvStore[] = { argv[0], nullptr };
    char** gtkArgv = gtkArgvStore;
    if (! gtk_init_check (&gtkArgc, &gtkArgv))
        return 3;

    Helper h;

    WebKitWebsiteDataManager* data = nullptr;
    // Without a data folder the page's storage is kept in memory and is lost when the helper ends.
    if (dataFolder != nullptr && *dataFolder != 0)
    {
        gchar* cache = g_build_filename (dataFolder, "cache", nullptr);
        data = webkit_website_data_manager_new ("base-data-directory", dataFolder, "base-cache-directory", cache, nullptr);
        g_free (cache);
    }
    else
    {
        data = webkit_website_data_manager_new_ephemeral();
    }
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager (data);
    webkit_web_context_set_cache_model (context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme (context, scheme, onSchemeRequest, &h, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager (context);
    // As a secure scheme the page gets features WebKit limits to secure contexts; as a
    // CORS-enabled one its files can be fetched from scripts.
    webkit_security_manager_register_uri_scheme_as_secure (security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, scheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Connected before the handler is registered, so no message can come in unheard. The name has
    // to match the one in the bridge script.
    g_signal_connect (content, "script-message-received::ovbridge", G_CALLBACK (onScriptMessage), &h);
    webkit_user_content_manager_register_script_message_handler (content, "ovbridge");
    WebKitUserScript* bridge = webkit_user_script_new (bridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script (content, bridge);
    webkit_user_script_unref (bridge);

    h.view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings (h.view);
    webkit_settings_set_enable_developer_extras (settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically (settings, FALSE);
    if (rendering.path == ov::rendering::Path::cpu)
        webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    GdkRGBA colour { 0.02, 0.02, 0.024, 1.0 };
    if (background != nullptr)
        gdk_rgba_parse (&colour, background);
    webkit_web_view_set_background_color (h.view, &colour);

    g_signal_connect (h.view, "decide-policy", G_CALLBACK (onDecidePolicy), &h);
    g_signal_connect (h.view, "load-changed", G_CALLBACK (onLoadChanged), &h);
    g_signal_connect (h.view, "size-allocate", G_CALLBACK (onSizeAllocate), &h);
    g_signal_connect (h.view, "web-process-terminated", G_CALLBACK (onWebProcessTerminated), &h);

    h.plug = gtk_plug_new ((Window) std::strtoul (socketText, nullptr, 10));
    gtk_container_add (GTK_CONTAINER (h.plug), GTK_WIDGET (h.view));
    g_signal_connect (h.plug, "destroy", G_CALLBACK (gtk_main_quit), nullptr);
    // The view shows once the window is known to be seen.
    h.watch = std::make_unique<brelm::WindowWatch> (h.plug, [&h] (bool seen) { showPage (h, seen); });
    gtk_widget_show (h.plug);

    send ({ ov::wire::Type::rendering, { ov::rendering::name (rendering.path), rendering.reason } });

    GIOChannel* input = g_io_channel_unix_new (inFd);
    g_io_add_watch (input, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, &h);

    gtk_main();

    // _Exit runs no destructors, so the watch's timer and handlers and the references of
    // unanswered requests are released by hand.
    h.watch.reset();
    for (auto& p : h.pending)
        g_object_unref (p.second);
    std::_Exit (0); // no tear-down of WebKit's processes in order: they follow us out
}
