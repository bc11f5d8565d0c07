#pragma once

// The filter passes of the two-channel 4x oversamplers, for any sample type: a Pair of doubles
// or a PairF of floats (left, right), read and written a vector V of consecutive samples at a
// time. The buffers B are laid out as OversamplerPair::Buffers, with its history lengths; their
// 4x samples v (what the stage sees) and the path's output may hold doubles while the filters
// run on floats. Only for the oversamplers' own source files: everything here is always inlined into
// their builds (a plain one and one for AVX2), so four- and eight-wide values never cross a call.

#include "OvOversamplerPair.h"
#include "OvVectorAccess.h"

#include <algorithm>
#include <type_traits>

namespace ov::pairbody
{

#define OV_PAIR_INLINE inline __attribute__ ((always_inline))

/** The number type of a sample type's lanes. */
template <typename S>
using LaneOf = std::remove_cv_t<std::remove_reference_t<decltype (S {}[0])>>;

template <typename V, typename S>
constexpr int stepsOf = (int) (sizeof (V) / sizeof (S)); // samples per vector

using simd::load;
using simd::store;

/** Sum over t < D of c[t] * (older[-t] + newer[t]), for stepsOf<V> consecutive samples: even taps
    in one sum, odd taps in another, added at the end. */
template <typename V, int D, typename T, typename S>
OV_PAIR_INLINE V fold (const T* c, const S* older, const S* newer) noexcept
{
    static_assert (D % 2 == 0);
    V a0 = c[0] * (load<V> (older) + load<V> (newer));
    V a1 = c[1] * (load<V> (older - 1) + load<V> (newer + 1));
#pragma GCC unroll 18
    for (int t = 2; t < D; t += 2)
    {
        a0 += c[t] * (load<V> (older - t) + load<V> (newer + t));
        a1 += c[t + 1] * (load<V> (older - t - 1) + load<V> (newer + t + 1));
    }
    return a0 + a1;
}

/** fold() for two vectors of samples, the second stepsOf<V> samples after the first, in one
    pass over the taps: each tap is read once for both, and each window vector serves the first
    at one tap and the second two taps later. The same operations per sample as fold(). */
template <typename V, int D, typename T, typename S>
OV_PAIR_INLINE void fold2 (const T* c, const S* older, const S* newer, V& first, V& second) noexcept
{
    static_assert (D % 2 == 0);
    constexpr int w = stepsOf<V, S>;
    V a0 = c[0] * (load<V> (older) + load<V> (newer));
    V b0 = c[0] * (load<V> (older + w) + load<V> (newer + w));
    V a1 = c[1] * (load<V> (older - 1) + load<V> (newer + 1));
    V b1 = c[1] * (load<V> (older + w - 1) + load<V> (newer + w + 1));
#pragma GCC unroll 18
    for (int t = 2; t < D; t += 2)
    {
        a0 += c[t] * (load<V> (older - t) + load<V> (newer + t));
        b0 += c[t] * (load<V> (older + w - t) + load<V> (newer + w + t));
        a1 += c[t + 1] * (load<V> (older - t - 1) + load<V> (newer + t + 1));
        b1 += c[t + 1] * (load<V> (older + w - t - 1) + load<V> (newer + w + t + 1));
    }
    first = a0 + a1;
    second = b0 + b1;
}

/** v written at p, each lane converted to the number type of p's samples if it differs (the
    single-precision path hands its 4x samples to the stage, and its results out, as doubles). */
template <typename P, typename V>
OV_PAIR_INLINE void put (P* p, const V& v) noexcept
{
    using L = LaneOf<P>;
    if constexpr (std::is_same_v<L, LaneOf<V>>)
        store (p, v);
    else
    {
        typedef L Wide __attribute__ ((vector_size (sizeof (V) / sizeof (LaneOf<V>) * sizeof (L))));
        store (p, __builtin_convertvector (v, Wide));
    }
}

/** One sample of the stage's results in the sample type S of the filters. */
template <typename S, typename P>
OV_PAIR_INLINE S sampleAs (const P& p) noexcept
{
    if constexpr (std::is_same_v<S, P>)
        return p;
    else
        return __builtin_convertvector (p, S);
}

/** Writes the even and odd samples e, o of stepsOf<V> inputs in time order: e0 o0 e1 o1 ... */
template <typename V, typename P>
OV_PAIR_INLINE void storeInterleaved (P* p, const V& e, const V& o) noexcept
{
    constexpr int w = (int) (sizeof (V) / sizeof (LaneOf<V>)) / 2;
    if constexpr (w == 1)
    {
        put (p, e);
        put (p + 1, o);
    }
    else if constexpr (w == 2)
    {
        put (p, __builtin_shufflevector (e, o, 0, 1, 4, 5));
        put (p + 2, __builtin_shufflevector (e, o, 2, 3, 6, 7));
    }
    else if constexpr (w == 4)
    {
        put (p, __builtin_shufflevector (e, o, 0, 1, 8, 9, 2, 3, 10, 11));
        put (p + 4, __builtin_shufflevector (e, o, 4, 5, 12, 13, 6, 7, 14, 15));
    }
    else
    {
        static_assert (w == 8);
        put (p, __builtin_shufflevector (e, o, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23));
        put (p + 8, __builtin_shufflevector (e, o, 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31));
    }
}

constexpr int D = 36; // odd taps of the outer stage
constexpr int D2 = 8; // odd taps of the inner stage

/** The up path of n base-rate samples already in b.x: 2n samples into b.u, then 4n into b.v. */
template <typename V, typename B, typename T>
OV_PAIR_INLINE void upBody (B& b, const T* H, const T* H2, int n) noexcept
{
    using S = std::remove_reference_t<decltype (b.x[0])>;
    constexpr int w = stepsOf<V, S>;
    constexpr T two = 2;
    // 1x -> 2x: the even sample is the input 36 back, the odd one the filter's output.
    S* u = b.u + OversamplerPair::uHistory;
    int i = 0;
    for (; i + 2 * w <= n; i += 2 * w)
    {
        const S* c = b.x + (D - 1) + i;
        V o0, o1;
        fold2<V, D> (H, c, c + 1, o0, o1);
        storeInterleaved (u + 2 * i, load<V> (c), two * o0);
        storeInterleaved (u + 2 * (i + w), load<V> (c + w), two * o1);
    }
    for (; i < n; ++i)
    {
        const S* c = b.x + (D - 1) + i;
        storeInterleaved (u + 2 * i, *c, two * fold<S, D> (H, c, c + 1));
    }
    // 2x -> 4x, the same with the inner table.
    int j = 0;
    for (; j + 2 * w <= 2 * n; j += 2 * w)
    {
        const S* c = b.u + (D2 - 1) + j;
        V o0, o1;
        fold2<V, D2> (H2, c, c + 1, o0, o1);
        storeInterleaved (b.v + 2 * j, load<V> (c), two * o0);
        storeInterleaved (b.v + 2 * (j + w), load<V> (c + w), two * o1);
    }
    for (; j < 2 * n; ++j)
    {
        const S* c = b.u + (D2 - 1) + j;
        storeInterleaved (b.v + 2 * j, *c, two * fold<S, D2> (H2, c, c + 1));
    }
}

/** The down path of the 4n stage results in b.v to n base-rate samples. */
template <typename V, typename B, typename T, typename P>
OV_PAIR_INLINE void downBody (B& b, const T* H, const T* H2, P* out, int n) noexcept
{
    using S = std::remove_reference_t<decltype (b.x[0])>;
    constexpr int w = stepsOf<V, S>;
    constexpr T half = 0.5;
    // The stage results split by phase: even ones are read at the centre tap, odd ones by the taps.
    using R = std::remove_reference_t<decltype (b.v[0])>;
    int k = 0;
    if constexpr (! std::is_same_v<S, R>)
    {
        // Two pairs of results at a time, narrowed together: (e o) (e' o') -> (e e') and (o o').
        typedef LaneOf<R> Four __attribute__ ((vector_size (4 * sizeof (LaneOf<R>))));
        typedef LaneOf<S> Narrow __attribute__ ((vector_size (4 * sizeof (LaneOf<S>))));
        for (; k + 2 <= 2 * n; k += 2)
        {
            const Narrow now = __builtin_convertvector (load<Four> (b.v + 2 * k), Narrow);
            const Narrow next = __builtin_convertvector (load<Four> (b.v + 2 * k + 2), Narrow);
            store (b.e + OversamplerPair::eHistory + k, __builtin_shufflevector (now, next, 0, 1, 4, 5));
            store (b.o + OversamplerPair::oHistory + k, __builtin_shufflevector (now, next, 2, 3, 6, 7));
        }
    }
    for (int j = k; j < 2 * n; ++j)
    {
        b.e[OversamplerPair::eHistory + j] = sampleAs<S> (b.v[2 * j]);
        b.o[OversamplerPair::oHistory + j] = sampleAs<S> (b.v[2 * j + 1]);
    }
    // 4x -> 2x: 2x sample j is 0.5 x (even result j - 8) + the taps over the odd results around
    // it; the even 2x samples go to we, the odd ones to wo.
    S y2[2 * OversamplerPair::maxBlock];
    int j = 0;
    for (; j + 2 * w <= 2 * n; j += 2 * w)
    {
        const S* c = b.o + (D2 - 1) + j;
        V s0, s1;
        fold2<V, D2> (H2, c, c + 1, s0, s1);
        store (y2 + j, half * load<V> (b.e + j) + s0);
        store (y2 + j + w, half * load<V> (b.e + j + w) + s1);
    }
    for (; j < 2 * n; ++j)
    {
        const S* c = b.o + (D2 - 1) + j;
        y2[j] = half * b.e[j] + fold<S, D2> (H2, c, c + 1);
    }
    for (int i = 0; i < n; ++i)
    {
        b.we[OversamplerPair::weHistory + i] = y2[2 * i];
        b.wo[OversamplerPair::woHistory + i] = y2[2 * i + 1];
    }
    // 2x -> 1x likewise.
    int i = 0;
    for (; i + 2 * w <= n; i += 2 * w)
    {
        const S* c = b.wo + (D - 1) + i;
        V s0, s1;
        fold2<V, D> (H, c, c + 1, s0, s1);
        put (out + i, half * load<V> (b.we + i) + s0);
        put (out + i + w, half * load<V> (b.we + i + w) + s1);
    }
    for (; i < n; ++i)
    {
        const S* c = b.wo + (D - 1) + i;
        put (out + i, half * b.we[i] + fold<S, D> (H, c, c + 1));
    }
}

/** Moves the last `keep` of the first `used` slots of a buffer to its front. */
template <typename S>
OV_PAIR_INLINE void keepHistory (S* p, int used, int keep) noexcept
{
    std::copy (p + used - keep, p + used, p);
}

#undef OV_PAIR_INLINE

} // namespace ov::pairbody
