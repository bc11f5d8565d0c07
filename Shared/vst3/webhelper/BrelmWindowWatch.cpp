#include "BrelmWindowWatch.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace brelm
{

WindowWatch::WindowWatch (GtkWidget* p, std::function<void (bool)> changed)
    : plug (p), onChange (std::move (changed))
{
    gtk_widget_add_events (plug, GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);
    g_signal_connect (plug, "visibility-notify-event", G_CALLBACK (onVisibility), this);
    g_signal_connect (plug, "map-event", G_CALLBACK (onMapChange), this);
    g_signal_connect (plug, "unmap-event", G_CALLBACK (onMapChange), this);
    timer = g_timeout_add (pollMs, onPoll, this);
}

WindowWatch::~WindowWatch()
{
    if (timer != 0)
        g_source_remove (timer);
    g_signal_handlers_disconnect_by_data (plug, this);
}

void WindowWatch::setEditorShows (bool shows)
{
    editorShows = shows;
    update();
}

bool WindowWatch::isViewable() const
{
    GdkWindow* window = gtk_widget_get_window (plug);
    if (window == nullptr || ! GDK_IS_X11_WINDOW (window))
        return false;
    GdkDisplay* display = gdk_window_get_display (window);
    XWindowAttributes a {};
    gdk_x11_display_error_trap_push (display);
    const Status ok = XGetWindowAttributes (GDK_DISPLAY_XDISPLAY (display), GDK_WINDOW_XID (window), &a);
    const bool failed = gdk_x11_display_error_trap_pop (display) != 0;
    return ok != 0 && ! failed && a.map_state == IsViewable;
}

void WindowWatch::update()
{
    const bool viewable = isViewable();
    if (! viewable)
        covered = false; // the server tells again when the window becomes viewable
    const bool now = editorShows && viewable && ! covered;
    if (now == current)
        return;
    current = now;
    if (onChange != nullptr)
        onChange (now);
}

gboolean WindowWatch::onPoll (gpointer self)
{
    static_cast<WindowWatch*> (self)->update();
    return G_SOURCE_CONTINUE;
}

gboolean WindowWatch::onVisibility (GtkWidget*, GdkEventVisibility* event, gpointer self)
{
    auto& w = *static_cast<WindowWatch*> (self);
    w.covered = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
    w.update();
    return FALSE;
}

gboolean WindowWatch::onMapChange (GtkWidget*, GdkEvent*, gpointer self)
{
    static_cast<WindowWatch*> (self)->update();
    return FALSE;
}

} // namespace brelm
