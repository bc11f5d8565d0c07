/*
 * Tells a callback when the plug's window starts or stops being visible to the user. Four inputs
 * meet in update: the editor's own flag, the window's map state, the X server's visibility events,
 * and a look at the windows stacked above the plug's top-level window. The look at the stack runs
 * on a timer and on map changes; the other triggers reuse its last result. The callback fires only
 * when the combined answer changes.
 */
#include "BrelmWindowWatch.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace brelm
{

namespace
{
struct XState
{
    bool viewable = false;
    bool covered = false;
};

/** The window's ancestor that is a child of the root, and the root; 0s when the tree can't be read. */
bool topLevelOf (Display* d, Window w, Window& top, Window& root)
{
    // Climbs one parent at a time, for at most 64 levels; a deeper tree counts as unreadable.
    for (int depth = 0; depth < 64; ++depth)
    {
        Window parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (d, w, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree (children);
        if (parent == root || parent == 0)
        {
            top = w;
            return true;
        }
        w = parent;
    }
    return false;
}

/** True when the windows stacked above `top` that surely hide what is under them (viewable,
    drawn, of the root's depth, so not a translucent overlay) cover all of `area`. */
bool coveredFromAbove (Display* d, Window root, Window top, cairo_rectangle_int_t area)
{
    Window rootBack = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (d, root, &rootBack, &parent, &children, &count) == 0)
        return false;
    const int rootDepth = DefaultDepthOfScreen (DefaultScreenOfDisplay (d));
    // Each hiding window is cut out of this region, so several can cover the area together: two
    // 50-wide windows side by side hide one 100 wide, though neither does alone.
    cairo_region_t* left = cairo_region_create_rectangle (&area);
    bool above = false;
    for (unsigned int i = 0; i < count && ! cairo_region_is_empty (left); ++i) // bottom to top
    {
        if (children[i] == top)
        {
            above = true;
            continue;
        }
        XWindowAttributes a {};
        if (! above || XGetWindowAttributes (d, children[i], &a) == 0)
            continue;
        if (a.map_state != IsViewable || a.c_class != InputOutput || a.depth != rootDepth)
            continue;
        // The position is that of the border's outer corner, so both borders add to the size: 100
        // wide with a border of 2 spans 104.
        const cairo_rectangle_int_t r { a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width };
        cairo_region_subtract_rectangle (left, &r);
    }
    // If the top-level window was not in the list, its place in the stack is unknown and it counts
    // as not covered.
    const bool covered = above && cairo_region_is_empty (left);
    cairo_region_destroy (left);
    if (children != nullptr)
        XFree (children);
    return covered;
}

XState readState (GtkWidget* plug, bool lookAtStack)
{
    XState s;
    GdkWindow* window = plug != nullptr ? gtk_widget_get_window (plug) : nullptr;
    if (window == nullptr || ! GDK_IS_X11_WINDOW (window))
        return s;
    GdkDisplay* display = gdk_window_get_display (window);
    Display* d = GDK_DISPLAY_XDISPLAY (display);
    const Window w = GDK_WINDOW_XID (window);

    // A window that vanishes meanwhile is simply not viewable.
    gdk_x11_display_error_trap_push (display);
    XWindowAttributes a {};
    s.viewable = XGetWindowAttributes (d, w, &a) != 0 && a.map_state == IsViewable;
    if (s.viewable && lookAtStack)
    {
        Window top = 0, root = 0, child = 0;
        int x = 0, y = 0;
        if (topLevelOf (d, w, top, root) && top != w && XTranslateCoordinates (d, w, root, 0, 0, &x, &y, &child))
        {
            // Only what lies on the screen can be seen.
            cairo_rectangle_int_t area { x, y, a.width, a.height };
            const cairo_rectangle_int_t screen { 0, 0, WidthOfScreen (a.screen), HeightOfScreen (a.screen) };
            gdk_rectangle_intersect (&area, &screen, &area);
            // A window wholly off the screen leaves an empty area, which counts as covered.
            s.covered = area.width > 0 && area.height > 0 ? coveredFromAbove (d, root, top, area) : true;
        }
    }
    // An X error during the reads discards the whole result, including a viewable already set.
    if (gdk_x11_display_error_trap_pop (display) != 0)
        return {};
    return s;
}
} // namespace

WindowWatch::WindowWatch (GtkWidget* p, std::function<void (bool)> changed)
    : plug (p), onChange (std::move (changed))
{
    // GObject sets plug to null when the widget is destroyed; readState and the destructor both
    // test for that.
    g_object_add_weak_pointer (G_OBJECT (plug), reinterpret_cast<gpointer*> (&plug));
    gtk_widget_add_events (plug, GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);
    listenForCovering (plug);
    // Covers a plug realised only later; the direct call above handles one that already has its
    // window.
    g_signal_connect (plug, "realize", G_CALLBACK (listenForCovering), nullptr);
    g_signal_connect (plug, "visibility-notify-event", G_CALLBACK (onVisibility), this);
    g_signal_connect (plug, "map-event", G_CALLBACK (onMapChange), this);
    g_signal_connect (plug, "unmap-event", G_CALLBACK (onMapChange), this);
    timer = g_timeout_add (pollMs, onPoll, this);
}

WindowWatch::~WindowWatch()
{
    if (timer != 0)
        g_source_remove (timer);
    if (plug != nullptr) // the plug goes with the editor's window
    {
        g_signal_handlers_disconnect_by_data (plug, this);
        g_object_remove_weak_pointer (G_OBJECT (plug), reinterpret_cast<gpointer*> (&plug));
    }
}

void WindowWatch::listenForCovering (GtkWidget* widget)
{
    // The plug may be realised before its event mask could be set.
    if (GdkWindow* window = gtk_widget_get_window (widget))
        gdk_window_set_events (window, (GdkEventMask) (gdk_window_get_events (window) | GDK_VISIBILITY_NOTIFY_MASK));
}

void WindowWatch::setEditorShows (bool shows)
{
    editorShows = shows;
    update (false);
}

void WindowWatch::update (bool lookAtStack)
{
    const auto x = readState (plug, lookAtStack);
    // Without a look at the stack, covered is just its default false; taking it over would wipe
    // the last poll's finding and show a hidden page until the next poll.
    if (lookAtStack || ! x.viewable)
        stackCovered = x.covered;
    if (! x.viewable)
        reportedCovered = false; // the server tells again when the window becomes viewable
    const bool now = editorShows && x.viewable && ! reportedCovered && ! stackCovered;
    if (now == current)
        return;
    current = now;
    if (onChange != nullptr)
        onChange (now);
}

gboolean WindowWatch::onPoll (gpointer self)
{
    static_cast<WindowWatch*> (self)->update (true);
    return G_SOURCE_CONTINUE;
}

gboolean WindowWatch::onVisibility (GtkWidget*, GdkEventVisibility* event, gpointer self)
{
    auto& w = *static_cast<WindowWatch*> (self);
    // A partly covered window still counts as seen.
    w.reportedCovered = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
    w.update (false);
    return FALSE;
}

gboolean WindowWatch::onMapChange (GtkWidget*, GdkEvent*, gpointer self)
{
    static_cast<WindowWatch*> (self)->update (true);
    return FALSE;
}

} // namespace brelm
