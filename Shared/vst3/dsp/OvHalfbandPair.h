#pragma once

// Two half-band FIRs of the same table in one pass. An oversampler keeps its up-path input and
// its down-path odd results side by side, one slot of two lanes per sample, the down lane one
// sample behind the up lane; both filters then read the same slots with the same taps, so one
// folded sum over the slots yields the up output in lane 0 and the down sum in lane 1.

namespace ov
{

/** Two doubles, one per lane (SSE2 register on x86-64). */
using Pair = double __attribute__ ((vector_size (16)));

// A wider V (four lanes) is only used inside always-inlined code, so the ABI note does not apply.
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

#pragma GCC diagnostic pop

/** The two filters of one stage for the newest input: the up path's odd output (lane 0 of the
    slots) and the down path's sum of odd taps (lane 1). The newest slot, (in, last), is taken
    from the arguments rather than from memory and its outer tap is added last, so neither
    result waits on more of the other's inputs than it needs: the up output depends on `last`
    not at all, and a new `last` reaches the down sum through one tap only. `oldest` is the
    window's first slot; the window holds 2 D slots. */
template <int D>
struct Folded
{
    double up;
    double down;

    Folded (const Pair* __restrict c, const Pair* oldest, double in, double last)
    {
        const Pair s = foldedSum<D - 1> (c, oldest + D - 1, oldest + D);
        const Pair far = oldest[0];
        const double h = c[D - 1][0];
        up = s[0] + h * (far[0] + in);
        down = s[1] + h * (far[1] + last);
    }
};

} // namespace ov
