#pragma once

#include "OvHalfbandPair.h"
#include "OvVectorAccess.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#if defined(__x86_64__)
#include <emmintrin.h>
#else
#include <cmath>
#endif

// Four-wide values never cross a call here: every function that takes one is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ov
{

/** Two consecutive samples of a pair of channels: (left, right) of one, then of the next. */
using PairTwice = double __attribute__ ((vector_size (32)));

/** The square root of every lane, each rounded as std::sqrt rounds it. */
inline __attribute__ ((always_inline)) Pair sqrtOf (const Pair& v) noexcept
{
#if defined(__x86_64__)
    return (Pair) _mm_sqrt_pd ((__m128d) v);
#else
    return Pair { std::sqrt (v[0]), std::sqrt (v[1]) };
#endif
}

/** The same for two samples at once. On x86-64 this is only for code built for AVX2 (a
    target ("avx2") function that inlines it): the instruction is written out, so that the
    templates that call it need no target of their own. */
inline __attribute__ ((always_inline)) PairTwice sqrtOf (const PairTwice& v) noexcept
{
#if defined(__x86_64__) && ! defined(__clang__)
    PairTwice r;
    asm ("vsqrtpd %1, %0" : "=x"(r) : "x"(v));
    return r;
#elif defined(__x86_64__)
    // Clang takes no 32-byte operand outside AVX code: two halves, rounded the same.
    const Pair lo = sqrtOf (Pair { v[0], v[1] }), hi = sqrtOf (Pair { v[2], v[3] });
    return PairTwice { lo[0], lo[1], hi[0], hi[1] };
#else
    return PairTwice { std::sqrt (v[0]), std::sqrt (v[1]), std::sqrt (v[2]), std::sqrt (v[3]) };
#endif
}

/** Adaa for two channels at once (the two lanes of each Pair) and a block at a time, with the
    curve fixed by the type so that it is inlined: the same averaging, the same branch for small
    steps and the same correction filter as Adaa::flat, giving the same values.

    Curve is a type with static member templates f and F (the curve and its antiderivative),
    each taking and returning a Pair or a PairTwice and working lane by lane. A curve whose
    average has a closed form may give it instead, with no quotient and no branch: static member
    templates kept (u), a value kept from each sample for the next, and average (x, xb, kx, kb),
    the mean of the curve between the samples xb and x (kb and kx kept from them). */
template <typename Curve>
struct AdaaPair
{
    /** The delay of flat() in samples of the rate it runs at, as for Adaa. */
    static constexpr int latency = 4;
    /** The most samples in one call of flat(). */
    static constexpr int maxBlock = 512;

    /** v[k] becomes Adaa::flat (scale * v[k]) for k < count (at most maxBlock), in time order. */
    void flat (Pair* v, int count, double scale) noexcept { flatBody<Pair> (v, count, scale); }

    /** flat() with the vectors V: Pair, one sample at a time, or PairTwice, two (from a
        function built for AVX2 on x86-64). Both give the same values. */
    template <typename V>
    inline __attribute__ ((always_inline)) void flatBody (Pair* v, int count, double scale) noexcept;

    /** Start from zero: ring cleared, x1 = F1 = 0, not primed (the next flat() takes F1 from x1 itself). */
    void clear() noexcept
    {
        x1 = F1 = Pair {};
        std::fill (std::begin (z), std::end (z), Pair {});
        primed = false;
    }

    Pair x1 {};    ///< the previous input
    Pair F1 {};    ///< F at x1 (or the curve's kept value)
    Pair z[7] {};  ///< the last seven averaged values, oldest first
    bool primed = false;
};

namespace adaadetail
{
using simd::load;
using simd::store;

/** The samples one step before those of `now`, the one before them being `before`. */
inline __attribute__ ((always_inline)) Pair previous (const Pair& before, const Pair&) noexcept { return before; }
inline __attribute__ ((always_inline)) PairTwice previous (const PairTwice& before, const PairTwice& now) noexcept
{
    return __builtin_shufflevector (before, now, 2, 3, 4, 5);
}

/** The newest sample of a vector, and a vector whose newest sample is p. */
inline __attribute__ ((always_inline)) Pair newest (const Pair& v) noexcept { return v; }
inline __attribute__ ((always_inline)) Pair newest (const PairTwice& v) noexcept { return Pair { v[2], v[3] }; }
template <typename V>
inline __attribute__ ((always_inline)) V endingWith (const Pair& p) noexcept
{
    if constexpr (sizeof (V) == sizeof (Pair))
        return p;
    else
        return V { 0.0, 0.0, p[0], p[1] };
}

template <typename M>
inline __attribute__ ((always_inline)) bool all (const M& m) noexcept
{
    bool yes = true;
    for (size_t k = 0; k < sizeof (m) / sizeof (m[0]); ++k)
        yes = yes && m[k] != 0;
    return yes;
}

/** Whether Curve gives its average in closed form (kept and average). */
template <typename Curve, typename = void>
struct ClosedForm : std::false_type
{
};
template <typename Curve>
struct ClosedForm<Curve, std::void_t<decltype (&Curve::template average<Pair>)>> : std::true_type
{
};

/** The value kept from sample x for the next step: F(x), or the curve's own. */
template <typename Curve, typename V>
inline __attribute__ ((always_inline)) V kept (const V& x) noexcept
{
    if constexpr (ClosedForm<Curve>::value)
        return Curve::kept (x);
    else
        return Curve::F (x);
}

/** The curve's mean between xb and x. Without a closed form: (F(x) - F(xb)) / (x - xb), or the
    curve at the midpoint where a step is too small for the quotient (it would be 0/0; the
    midpoint is its limit). */
template <typename Curve, typename V>
inline __attribute__ ((always_inline)) V average (const V& x, const V& xb, const V& kx, const V& kb) noexcept
{
    if constexpr (ClosedForm<Curve>::value)
        return Curve::average (x, xb, kx, kb);
    else
    {
        const V d = x - xb;
        const auto steep = (d > 1e-5) | (d < -1e-5);
        V y = (kx - kb) / d;
        if (! all (steep))
            y = steep ? y : Curve::f (0.5 * (x + xb));
        return y;
    }
}
} // namespace adaadetail

template <typename Curve>
template <typename V>
void AdaaPair<Curve>::flatBody (Pair* v, int count, double scale) noexcept
{
    using namespace adaadetail;
    constexpr int w = (int) (sizeof (V) / sizeof (Pair));
    if (! primed)
    {
        F1 = kept<Curve> (x1);
        primed = true;
    }
    count = std::clamp (count, 0, maxBlock);

    // 1. The curve's averages between consecutive samples.
    Pair zb[7 + maxBlock]; // the averaged values, the seven before this block first
    std::copy (std::begin (z), std::end (z), zb);
    V px = endingWith<V> (x1), pF = endingWith<V> (F1);
    int k = 0;
    for (; k + w <= count; k += w)
    {
        const V x = scale * load<V> (v + k);
        const V Fx = kept<Curve> (x);
        const V xb = previous (px, x), Fb = previous (pF, Fx);
        store (zb + 7 + k, average<Curve> (x, xb, Fx, Fb));
        px = x;
        pF = Fx;
    }
    Pair lx = newest (px), lF = newest (pF);
    for (; k < count; ++k)
    {
        const Pair x = scale * v[k];
        const Pair Fx = kept<Curve> (x);
        zb[7 + k] = average<Curve> (x, lx, Fx, lF);
        lx = x;
        lF = Fx;
    }
    x1 = lx;
    F1 = lF;

    // 2. The correction filter over the averages (q[7] the newest).
    constexpr double h0 = 0.7368669226425726;
    constexpr double h1 = -0.30801216332569653;
    constexpr double h2 = 0.08130957840902053;
    constexpr double h3 = -0.010165467411389073;
    constexpr double g = 1.0000022593760896;
    k = 0;
    for (; k + w <= count; k += w)
    {
        const Pair* q = zb + k;
        store (v + k, g * (h0 * (load<V> (q + 4) + load<V> (q + 3)) + h1 * (load<V> (q + 5) + load<V> (q + 2))
                           + h2 * (load<V> (q + 6) + load<V> (q + 1)) + h3 * (load<V> (q + 7) + load<V> (q))));
    }
    for (; k < count; ++k)
    {
        const Pair* q = zb + k;
        v[k] = g * (h0 * (q[4] + q[3]) + h1 * (q[5] + q[2]) + h2 * (q[6] + q[1]) + h3 * (q[7] + q[0]));
    }
    std::copy (zb + count, zb + count + 7, z);
}

} // namespace ov

#pragma GCC diagnostic pop
