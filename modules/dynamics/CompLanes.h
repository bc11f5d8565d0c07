#pragma once

// Both channels of a value side by side (left, right), so that one vector operation serves both,
// and the exponential and logarithm the gain path needs, for two or four values at a time. Plain
// vector code (SSE2 or AVX on x86-64, NEON on ARM): no table, no branch.

#include <cstdint>
#include <cstring>

// Everything here is always inlined, so that four-wide values never cross a call: the warning
// about how AVX-sized vectors would be passed between differently built functions does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#define COMP_LANES_INLINE inline __attribute__ ((always_inline))

namespace comp
{

typedef double Lanes __attribute__ ((vector_size (16)));
typedef uint64_t LaneBits __attribute__ ((vector_size (16)));

/** Four values at once, for the passes that run a whole chunk through one step. */
typedef double Quad __attribute__ ((vector_size (32)));
typedef uint64_t QuadBits __attribute__ ((vector_size (32)));

COMP_LANES_INLINE constexpr Lanes lanes (double v) noexcept { return Lanes { v, v }; }

/** One value in every lane of V, and the same for V's bit patterns. */
template <typename V>
constexpr V splat (double v) noexcept;
template <>
COMP_LANES_INLINE constexpr Lanes splat<Lanes> (double v) noexcept { return Lanes { v, v }; }
template <>
COMP_LANES_INLINE constexpr Quad splat<Quad> (double v) noexcept { return Quad { v, v, v, v }; }

COMP_LANES_INLINE constexpr LaneBits splatBits (const Lanes&, uint64_t v) noexcept { return LaneBits { v, v }; }
COMP_LANES_INLINE constexpr QuadBits splatBits (const Quad&, uint64_t v) noexcept { return QuadBits { v, v, v, v }; }

template <typename V>
using BitsOf = decltype (splatBits (V {}, 0));

template <typename V>
COMP_LANES_INLINE BitsOf<V> bitsOf (const V& v) noexcept
{
    BitsOf<V> b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

template <typename V>
COMP_LANES_INLINE V fromBits (const BitsOf<V>& b) noexcept
{
    V v;
    std::memcpy (&v, &b, sizeof v);
    return v;
}

/** std::max and std::min lane by lane, with their exact rules: max (a, b) = a < b ? b : a,
    min (a, b) = b < a ? b : a (so a NaN in b gives a for max and for min alike). */
template <typename V>
COMP_LANES_INLINE V maxOf (const V& a, const V& b) noexcept { return a < b ? b : a; }
template <typename V>
COMP_LANES_INLINE V minOf (const V& a, const V& b) noexcept { return b < a ? b : a; }

template <typename V>
COMP_LANES_INLINE V absOf (const V& v) noexcept { return fromBits<V> (bitsOf (v) & splatBits (V {}, INT64_MAX)); }

/** e^x within 1e-14 relative of the exact value over the whole double range (it overflows to
    infinity above 709.78 and gives 0 below -707, where the exact value is a denormal or less;
    a NaN stays a NaN). */
template <typename V>
COMP_LANES_INLINE V expOf (const V& x) noexcept
{
    const V log2e = splat<V> (1.4426950408889634);
    const V ln2hi = splat<V> (0.6931471803691238); // ln 2 to 32 bits: n x ln2hi is exact
    const V ln2lo = splat<V> (1.9082149292705877e-10);
    const V shifter = splat<V> (6755399441055744.0); // 1.5 x 2^52: adding it rounds to an integer
    const V lo = splat<V> (-707.0), hi = splat<V> (709.782712893384);

    const V xc = minOf (maxOf (x, lo), hi);
    const V big = xc * log2e + shifter;
    const V n = big - shifter;
    const V r = (xc - n * ln2hi) - n * ln2lo; // |r| <= ln 2 / 2

    // Taylor series to r^11 (the rest is below 7e-15 of the sum), in Estrin's order so the powers
    // run side by side.
    const V c1 = splat<V> (1.0), c2 = splat<V> (1.0 / 2), c3 = splat<V> (1.0 / 6), c4 = splat<V> (1.0 / 24),
            c5 = splat<V> (1.0 / 120), c6 = splat<V> (1.0 / 720), c7 = splat<V> (1.0 / 5040),
            c8 = splat<V> (1.0 / 40320), c9 = splat<V> (1.0 / 362880), c10 = splat<V> (1.0 / 3628800),
            c11 = splat<V> (1.0 / 39916800);
    const V r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const V p03 = (c1 + r) + r2 * (c2 + r * c3);
    const V p47 = (c4 + r * c5) + r2 * (c6 + r * c7);
    const V p811 = (c8 + r * c9) + r2 * (c10 + r * c11);
    const V p = (p03 + r4 * p47) + r8 * p811;

    // Scale by 2^n (n sits in the low bits of big) in two steps, 2^(n-1) then 2, so that n = 1024
    // just below the overflow does not run out of exponent.
    const BitsOf<V> k = bitsOf (big) - bitsOf (shifter) - splatBits (V {}, 1);
    V y = fromBits<V> (bitsOf (p) + (k << 52)) * splat<V> (2.0);
    y = x > hi ? splat<V> (__builtin_inf()) : y;
    y = x < lo ? splat<V> (0.0) : y;
    return x != x ? x : y;
}

/** ln x within 2e-14 of the exact value (absolute below e, relative above) for positive normal
    x; infinity stays infinity and a NaN a NaN. Zero, negative and denormal inputs are outside
    its domain: the gain path never has them (it takes the log of |v| + 1e-6 or ms + 1e-12). */
template <typename V>
COMP_LANES_INLINE V logOf (const V& x) noexcept
{
    const V ln2hi = splat<V> (0.6931471803691238);
    const V ln2lo = splat<V> (1.9082149292705877e-10);
    const V sqrt2 = splat<V> (1.4142135623730951);
    const V one = splat<V> (1.0), two = splat<V> (2.0), half = splat<V> (0.5);
    const V two52 = splat<V> (4503599627370496.0), bias = splat<V> (4503599627370496.0 + 1023.0);
    const BitsOf<V> mantissa = splatBits (V {}, 0x000FFFFFFFFFFFFFULL);

    // x = 2^e m with m in [1, 2); then m in [sqrt 1/2, sqrt 2) by moving one factor of 2.
    const BitsOf<V> b = bitsOf (x);
    V m = fromBits<V> ((b & mantissa) | bitsOf (one));
    // The biased exponent as a double: put it under the mantissa of 2^52 and take 2^52 away.
    V e = fromBits<V> ((b >> 52) | bitsOf (two52)) - bias;
    const auto high = m > sqrt2;
    m = high ? m * half : m;
    e = high ? e + one : e;

    // ln m = 2 atanh (s), s = (m - 1) / (m + 1), |s| < 0.1716, z = s^2 < 0.0295:
    // 2s (1 + z/3 + z^2/5 + ... + z^7/15); what is left out is below 2e-13 of ln m.
    const V c3 = splat<V> (1.0 / 3), c5 = splat<V> (1.0 / 5), c7 = splat<V> (1.0 / 7), c9 = splat<V> (1.0 / 9),
            c11 = splat<V> (1.0 / 11), c13 = splat<V> (1.0 / 13), c15 = splat<V> (1.0 / 15);
    const V f = m - one;
    const V s = f / (two + f);
    const V z = s * s, z2 = z * z, z4 = z2 * z2;
    const V q03 = (c3 + z * c5) + z2 * (c7 + z * c9);
    const V q46 = (c11 + z * c13) + z2 * c15;
    const V q = q03 + z4 * q46;
    const V s2 = two * s;
    const V lnm = s2 + s2 * (z * q);

    V y = e * ln2hi + (lnm + e * ln2lo);
    y = x == splat<V> (__builtin_inf()) ? x : y;
    return x != x ? x : y;
}

} // namespace comp

#undef COMP_LANES_INLINE
#pragma GCC diagnostic pop
