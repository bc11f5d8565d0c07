#pragma once

#include "AfilterGlide.h"
#include "dsp/OvAdaaPair.h"

#include <cmath>
#include <type_traits>

namespace afilter
{

/** Where Bite's damping starts to bend. */
constexpr double BITE_C = 1.5;

template <typename V>
inline __attribute__ ((always_inline)) V rootOf (V x) noexcept
{
    if constexpr (std::is_same_v<V, double>)
        return std::sqrt (x);
    else
        return ov::sqrtOf (x);
}

/** The damping a state-variable section works with at band level bp, for the current values v:
    as the band rises it moves from K_ towards 2 (no resonance), softly in Clean as DRIVE asks,
    at a hard ceiling in Bite. V is one value or a vector of them, each lane on its own. */
template <typename V>
inline __attribute__ ((always_inline)) V dampingAt (V bp, const double* v) noexcept
{
    const double bt = v[BT];
    V r {};
    if (bt < 1.0)
    {
        const V q = v[KIN] * 0.5 * bp;
        r = (1.0 - bt) / rootOf<V> (1.0 + q * q);
    }
    if (bt > 0.0)
    {
        const V q = BITE_C * bp, q2 = q * q;
        r += bt / rootOf<V> (rootOf<V> (1.0 + q2 * q2));
    }
    return 2.0 - (2.0 - v[K_]) * r;
}

} // namespace afilter
