#pragma once

namespace ov
{

/** Four-point (Catmull-Rom) Hermite interpolation at fraction f between y0 and y1, with ym the
    point before y0 and y2 the one after y1. V is a double or a vector of them. */
template <typename V, typename F>
inline __attribute__ ((always_inline)) V hermite (V ym, V y0, V y1, V y2, F f) noexcept
{
    const V c1 = 0.5 * (y1 - ym);
    const V c2 = ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const V c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
    return ((c3 * f + c2) * f + c1) * f + y0;
}

} // namespace ov
