#pragma once

#include "OvHalfbandPair.h"

#include <algorithm>
#include <iterator>

#if defined(__x86_64__)
#include <emmintrin.h>
#else
#include <cmath>
#endif

namespace ov
{

/** The square root of both lanes, each rounded as std::sqrt rounds it. */
inline Pair sqrtOf (const Pair& v) noexcept
{
#if defined(__x86_64__)
    return (Pair) _mm_sqrt_pd ((__m128d) v);
#else
    return Pair { std::sqrt (v[0]), std::sqrt (v[1]) };
#endif
}

/** Adaa for two channels at once (the two lanes of each Pair) and a block at a time, with the
    curve fixed by the type so that it is inlined: the same averaging, the same branch for small
    steps and the same correction filter as Adaa::flat, giving the same values.

    Curve is a type with static Pair f (Pair) (the curve) and Pair F (Pair) (its antiderivative),
    each lane on its own. */
template <typename Curve>
struct AdaaPair
{
    /** The delay of flat() in samples of the rate it runs at, as for Adaa. */
    static constexpr int latency = 4;
    /** The most samples in one call of flat(). */
    static constexpr int maxBlock = 512;

    /** v[k] becomes Adaa::flat (scale * v[k]) for k < count (at most maxBlock), in time order. */
    void flat (Pair* v, int count, double scale) noexcept;

    /** Start from zero: ring cleared, x1 = F1 = 0, not primed (the next flat() takes F(x1) itself). */
    void clear() noexcept
    {
        x1 = F1 = Pair {};
        std::fill (std::begin (z), std::end (z), Pair {});
        primed = false;
    }

    Pair x1 {};    ///< the previous input
    Pair F1 {};    ///< F at x1
    Pair z[7] {};  ///< the last seven averaged values, oldest first
    bool primed = false;
};

template <typename Curve>
void AdaaPair<Curve>::flat (Pair* v, int count, double scale) noexcept
{
    if (! primed)
    {
        F1 = Curve::F (x1);
        primed = true;
    }
    count = std::clamp (count, 0, maxBlock);

    constexpr double h0 = 0.7368669226425726;
    constexpr double h1 = -0.30801216332569653;
    constexpr double h2 = 0.08130957840902053;
    constexpr double h3 = -0.010165467411389073;
    constexpr double g = 1.0000022593760896;

    Pair zb[7 + maxBlock]; // the averaged values, the seven before this block first
    std::copy (std::begin (z), std::end (z), zb);
    Pair px = x1, pF = F1;
    for (int k = 0; k < count; ++k)
    {
        const Pair x = scale * v[k];
        const Pair Fx = Curve::F (x);
        const Pair d = x - px;
        const auto steep = (d > 1e-5) | (d < -1e-5);
        Pair y = (Fx - pF) / d;
        // Where a step is too small the quotient would be 0/0: the curve at the midpoint is its limit.
        if (! (steep[0] && steep[1]))
            y = steep ? y : Curve::f (0.5 * (x + px));
        px = x;
        pF = Fx;

        Pair* q = zb + k; // q[7] is the newest
        q[7] = y;
        v[k] = g * (h0 * (q[4] + q[3]) + h1 * (q[5] + q[2]) + h2 * (q[6] + q[1]) + h3 * (q[7] + q[0]));
    }
    x1 = px;
    F1 = pF;
    std::copy (zb + count, zb + count + 7, z);
}

} // namespace ov
