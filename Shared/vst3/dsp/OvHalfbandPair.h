#pragma once

// Two half-band FIRs of the same table in one pass. An oversampler keeps its up-path input and
// its down-path odd results side by side, one slot of two lanes per sample, the down lane one
// sample behind the up lane; both filters then read the same slots with the same taps, so one
// folded sum over the slots yields the up output in lane 0 and the down sum in lane 1.

#include <type_traits>

namespace ov
{

/** Two doubles, one per lane (SSE2 register on x86-64). */
using Pair = double __attribute__ ((vector_size (16)));

/** Four doubles: the slot of a two-channel ring, (left up, right up, left down, right down). */
using Quad = double __attribute__ ((vector_size (32)));

// Wider values (four lanes) are only used inside always-inlined code, so the ABI note does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

/** Sum over t < D of c[t] * (older[-t] + newer[t]): a symmetric FIR of D odd taps folded around
    its centre, on every lane at once, in four independent accumulators. c holds each tap in
    every lane. V is Pair, or a wider vector of the same kind. */
template <int D, typename V = Pair>
inline __attribute__ ((always_inline)) V foldedSum (const V* __restrict c, const V* older, const V* newer)
{
    static_assert (D >= 4);
    V a0 = c[0] * (older[0] + newer[0]);
    V a1 = c[1] * (older[-1] + newer[1]);
    V a2 = c[2] * (older[-2] + newer[2]);
    V a3 = c[3] * (older[-3] + newer[3]);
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

/** The slot of a ring for samples of type L (one channel as a double, or both as a Pair): the
    up-path input in the low half, the down path's odd result in the high half. */
template <typename L>
struct Slots;

template <>
struct Slots<double>
{
    using Slot = Pair;
    static Slot of (double up, double down) { return Pair { up, down }; }
    static double up (const Slot& s) { return s[0]; }
    static double down (const Slot& s) { return s[1]; }
};

template <>
struct Slots<Pair>
{
    using Slot = Quad;
    static inline __attribute__ ((always_inline)) Slot of (Pair up, Pair down) { return Quad { up[0], up[1], down[0], down[1] }; }
    static inline __attribute__ ((always_inline)) Pair up (const Slot& s) { return Pair { s[0], s[1] }; }
    static inline __attribute__ ((always_inline)) Pair down (const Slot& s) { return Pair { s[2], s[3] }; }
};

template <typename L>
using SlotOf = typename Slots<L>::Slot;

/** The two filters of one stage for the newest input: the up path's odd output (the low half of
    the slots) and the down path's sum of odd taps (the high half). The newest slot, (in, last),
    is taken from the arguments rather than from memory and its outer tap is added last, so
    neither result waits on more of the other's inputs than it needs: the up output depends on
    `last` not at all, and a new `last` reaches the down sum through one tap only. `oldest` is
    the window's first slot; the window holds 2 D slots. Per lane the same operations in the same
    order for either sample type. */
template <int D, typename L = double>
struct Folded
{
    using S = Slots<L>;
    L up;
    L down;

    inline __attribute__ ((always_inline)) Folded (const SlotOf<L>* __restrict c, const SlotOf<L>* oldest, L in, L last)
    {
        const SlotOf<L> s = foldedSum<D - 1, SlotOf<L>> (c, oldest + D - 1, oldest + D);
        const SlotOf<L> far = oldest[0];
        const double h = c[D - 1][0];
        up = S::up (s) + h * (S::up (far) + in);
        down = S::down (s) + h * (S::down (far) + last);
    }
};

/** Whether every lane of the first count values is below `below` in magnitude. */
template <typename V>
inline bool allBelow (const V* v, int count, double below) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        if constexpr (std::is_same_v<V, double>)
        {
            if (! (v[i] > -below && v[i] < below))
                return false;
        }
        else
            for (int c = 0; c < (int) (sizeof (V) / sizeof (double)); ++c)
                if (! (v[i][c] > -below && v[i][c] < below))
                    return false;
    }
    return true;
}

} // namespace ov

#pragma GCC diagnostic pop
