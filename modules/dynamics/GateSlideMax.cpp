#include "GateSlideMax.h"

namespace gate
{

SlideMax::SlideMax() : v ((size_t) size, 0.0), at ((size_t) size, 0.0) {}

void SlideMax::clear() noexcept
{
    head = tail = cnt = 0;
    t = 0.0;
}

void SlideMax::pushAll (const double* x, double* out, int n, int W) noexcept
{
    // push() with the state in locals, so stores into the queue never make it read them again.
    double* vs = v.data();
    double* ts = at.data();
    int h = head, tl = tail, c = cnt;
    double now = t;
    for (int i = 0; i < n; ++i)
    {
        const double xi = x[i];
        while (c > 0 && vs[(tl - 1) & mask] <= xi)
        {
            tl = (tl - 1) & mask;
            --c;
        }
        vs[tl] = xi;
        ts[tl] = now;
        tl = (tl + 1) & mask;
        ++c;
        if (ts[h] < now - W)
        {
            h = (h + 1) & mask;
            --c;
        }
        now += 1.0;
        out[i] = vs[h];
    }
    head = h;
    tail = tl;
    cnt = c;
    t = now;
}

} // namespace gate
