#pragma once

// The saturator runs both channels side by side: one value per channel in a two-lane vector, and
// the filters of the oversamplers with both channels' up and down paths in one four-lane slot.
// Four-lane values live only inside inlined code and never cross a call.

#include "dsp/OvHalfbandPair.h"

// Four-lane values are passed only between always-inlined functions, so the ABI note does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace sat
{

using ov::Pair; ///< (left, right)

/** (left up, right up, left down, right down): one slot of a two-channel half-band ring. */
using Quad = double __attribute__ ((vector_size (32)));

#define SAT_INLINE inline __attribute__ ((always_inline))
#define SAT_INLINE_LAMBDA __attribute__ ((always_inline))

SAT_INLINE Pair lowPair (const Quad& q) { return Pair { q[0], q[1] }; }
SAT_INLINE Pair highPair (const Quad& q) { return Pair { q[2], q[3] }; }
SAT_INLINE Quad quadOf (Pair lo, Pair hi) { return Quad { lo[0], lo[1], hi[0], hi[1] }; }

/** Sum over t < D of c[t] * (older[-t] + newer[t]) on all four lanes, in four independent
    accumulators: per lane the same operations, in the same order, as ov::foldedSum. */
template <int D>
SAT_INLINE Quad foldedQuad (const Quad* __restrict c, const Quad* older, const Quad* newer)
{
    static_assert (D >= 4);
    Quad a0 = c[0] * (older[0] + newer[0]);
    Quad a1 = c[1] * (older[-1] + newer[1]);
    Quad a2 = c[2] * (older[-2] + newer[2]);
    Quad a3 = c[3] * (older[-3] + newer[3]);
    int t = 4;
    for (; t + 4 <= D; t += 4)
    {
        a0 += c[t] * (older[-t] + newer[t]);
        a1 += c[t + 1] * (older[-t - 1] + newer[t + 1]);
        a2 += c[t + 2] * (older[-t - 2] + newer[t + 2]);
        a3 += c[t + 3] * (older[-t - 3] + newer[t + 3]);
    }
    for (; t < D; ++t)
        a0 += c[t] * (older[-t] + newer[t]);
    return (a0 + a1) + (a2 + a3);
}

/** Both filters of one stage for both channels' newest inputs, as ov::Folded does for one. */
template <int D>
struct FoldedQuad
{
    Pair up;
    Pair down;

    SAT_INLINE FoldedQuad (const Quad* __restrict c, const Quad* oldest, Pair in, Pair last)
    {
        const Quad s = foldedQuad<D - 1> (c, oldest + D - 1, oldest + D);
        const Quad far = oldest[0];
        const double h = c[D - 1][0];
        up = lowPair (s) + h * (lowPair (far) + in);
        down = highPair (s) + h * (highPair (far) + last);
    }
};

/** The shared half-band tables with each tap in all four lanes (made once, on first use). */
const Quad* hbQuads();
const Quad* hb2Quads();
const Quad* hb3Quads();

} // namespace sat

#pragma GCC diagnostic pop
