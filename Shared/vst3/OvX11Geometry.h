#pragma once

namespace ov
{

/** Window widths as the X server has them, through a display connection of our own. */
class X11Geometry
{
public:
    X11Geometry();
    ~X11Geometry();

    /** The window's width in pixels; 0 when it can't be read. */
    int widthOf (unsigned long window);
    /** The first child of a window; 0 when it has none. */
    unsigned long firstChildOf (unsigned long window);

private:
    void* display = nullptr;

    X11Geometry (const X11Geometry&) = delete;
    X11Geometry& operator= (const X11Geometry&) = delete;
};

} // namespace ov
