/*
 * Asks the X server about windows over a private connection, opened at the first query with a
 * non-zero window and kept until destruction. Each query swaps in an error handler that does
 * nothing, because Xlib's default one ends the process when a window no longer exists.
 */
#include "OvX11Geometry.h"

#include <X11/Xlib.h>

namespace ov
{

namespace
{
// A window that vanished between asking and reading is no reason to end the program.
int ignoreErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

X11Geometry::X11Geometry() = default;

X11Geometry::~X11Geometry()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

int X11Geometry::widthOf (unsigned long window)
{
    if (window == 0)
        return 0;
    if (display == nullptr)
        display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;

    auto* d = static_cast<Display*> (display);
    // The handler belongs to the whole process, so the previous one must be put back on the way
    // out.
    auto previous = XSetErrorHandler (ignoreErrors);
    XWindowAttributes a {};
    const bool ok = XGetWindowAttributes (d, (Window) window, &a) != 0;
    // Waits until the server has handled every request, so that a late error still meets
    // ignoreErrors.
    XSync (d, False);
    XSetErrorHandler (previous);
    return ok ? a.width : 0;
}

unsigned long X11Geometry::firstChildOf (unsigned long window)
{
    if (window == 0)
        return 0;
    if (display == nullptr)
        display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;

    auto* d = static_cast<Display*> (display);
    auto previous = XSetErrorHandler (ignoreErrors);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    unsigned long first = 0;
    // Xlib lists children in stacking order, bottom first, so this is the lowest one.
    if (XQueryTree (d, (Window) window, &root, &parent, &children, &count) != 0 && count > 0)
        first = children[0];
    if (children != nullptr)
        XFree (children);
    XSync (d, False);
    XSetErrorHandler (previous);
    return first;
}

} // namespace ov
