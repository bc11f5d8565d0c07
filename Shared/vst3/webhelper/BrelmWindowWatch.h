#pragma once

// Whether the helper's window can be seen. The editor says whether its view is showing; the X
// server says whether the window is viewable (an ancestor unmapped, as a minimised or hidden
// top-level window is, sends the embedded window no event, so this is polled a few times a
// second) and whether it is fully covered. Covering comes from VisibilityNotify where the
// server reports it; a window the server redirects (one of another depth than its parent, as
// JUCE's 32-bit top-level windows are, or any under a compositing manager) never hears of
// covering, so the poll also looks at the opaque windows stacked above ours. The page is
// shown only while all of it allows.

#include <gtk/gtk.h>

#include <functional>

namespace brelm
{

class WindowWatch
{
public:
    /** Watches the plug (before it is realised); onChange hears every change of `seen`. */
    WindowWatch (GtkWidget* plug, std::function<void (bool seen)> onChange);
    ~WindowWatch();

    void setEditorShows (bool shows);
    bool seen() const noexcept { return current; }

    static constexpr guint pollMs = 250;

private:
    static void listenForCovering (GtkWidget* plug);
    static gboolean onPoll (gpointer self);
    static gboolean onVisibility (GtkWidget*, GdkEventVisibility* event, gpointer self);
    static gboolean onMapChange (GtkWidget*, GdkEvent*, gpointer self);
    void update (bool lookAtStack);

    GtkWidget* plug;
    std::function<void (bool)> onChange;
    guint timer = 0;
    bool editorShows = true;
    bool reportedCovered = false; // by VisibilityNotify
    bool stackCovered = false;    // by the windows above, at the last poll
    bool current = false;

    WindowWatch (const WindowWatch&) = delete;
    WindowWatch& operator= (const WindowWatch&) = delete;
};

} // namespace brelm
