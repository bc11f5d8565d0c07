#pragma once

// Whether the helper's window can be seen. The editor says whether its view is showing; the X
// server says whether the window is viewable (an ancestor unmapped, as a minimised or hidden
// top-level window is, sends the embedded window no event, so this is polled a few times a
// second) and whether it is fully covered (VisibilityNotify). The page is shown only while
// all three allow it.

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
    static gboolean onPoll (gpointer self);
    static gboolean onVisibility (GtkWidget*, GdkEventVisibility* event, gpointer self);
    static gboolean onMapChange (GtkWidget*, GdkEvent*, gpointer self);
    bool isViewable() const;
    void update();

    GtkWidget* plug;
    std::function<void (bool)> onChange;
    guint timer = 0;
    bool editorShows = true, covered = false;
    bool current = false;

    WindowWatch (const WindowWatch&) = delete;
    WindowWatch& operator= (const WindowWatch&) = delete;
};

} // namespace brelm
