/*
 * Clears the state of both sliding-maximum methods and runs the block one.
 */
#include "GateSlideMax.h"

namespace gate
{

SlideMax::SlideMax() : v ((size_t) size, 0.0), at ((size_t) size, 0.0)
{
    window.allocate (size);
}

void SlideMax::clear() noexcept
{
    head = tail = cnt = 0;
    t = 0.0;
    windowSet = false;
}

void SlideMax::pushAll (const double* x, double* out, int n, int W) noexcept
{
    // W + 1 counts the newest value too: W = 240 gives 241.
    if (! windowSet || window.length() != W + 1)
    {
        window.restart (W + 1);
        windowSet = true;
    }
    window.pushAll (x, out, n);
}

} // namespace gate
