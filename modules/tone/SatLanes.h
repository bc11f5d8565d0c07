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

/** Whether every lane of every value is below `below` in magnitude: a memory faded to nothing. */
template <typename V, int lanes>
inline bool fadedLanes (const V* v, int count, double below) noexcept
{
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < lanes; ++c)
            if (! (v[i][c] > -below && v[i][c] < below))
                return false;
    return true;
}
inline bool faded (const Pair* v, int count, double below) noexcept { return fadedLanes<Pair, 2> (v, count, below); }
inline bool faded (const Quad* v, int count, double below) noexcept { return fadedLanes<Quad, 4> (v, count, below); }

SAT_INLINE Pair lowPair (const Quad& q) { return Pair { q[0], q[1] }; }
SAT_INLINE Pair highPair (const Quad& q) { return Pair { q[2], q[3] }; }
SAT_INLINE Quad quadOf (Pair lo, Pair hi) { return Quad { lo[0], lo[1], hi[0], hi[1] }; }

/** The folded half-band sum on all four lanes: per lane the same operations, in the same order,
    as for a Pair. */
template <int D>
SAT_INLINE Quad foldedQuad (const Quad* __restrict c, const Quad* older, const Quad* newer)
{
    return ov::foldedSum<D, Quad> (c, older, newer);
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
