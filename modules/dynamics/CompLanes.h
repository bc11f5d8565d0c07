#pragma once

// Both channels of a value side by side (left, right), so that one vector operation serves both,
// and the exponential and logarithm the gain path needs, two at a time. Plain vector code
// (SSE2 on x86-64, NEON on ARM): no table, no branch, nothing the compiler has to guess.

#include <cstdint>
#include <cstring>

namespace comp
{

typedef double Lanes __attribute__ ((vector_size (16)));
typedef uint64_t LaneBits __attribute__ ((vector_size (16)));

constexpr Lanes lanes (double v) noexcept { return Lanes { v, v }; }

inline LaneBits bitsOf (Lanes v) noexcept
{
    LaneBits b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

inline Lanes fromBits (LaneBits b) noexcept
{
    Lanes v;
    std::memcpy (&v, &b, sizeof v);
    return v;
}

/** std::max and std::min lane by lane, with their exact rules: max (a, b) = a < b ? b : a,
    min (a, b) = b < a ? b : a (so a NaN in b gives a for max and for min alike). */
inline Lanes maxOf (Lanes a, Lanes b) noexcept { return a < b ? b : a; }
inline Lanes minOf (Lanes a, Lanes b) noexcept { return b < a ? b : a; }

inline Lanes absOf (Lanes v) noexcept { return fromBits (bitsOf (v) & LaneBits { INT64_MAX, INT64_MAX }); }

/** e^x within 1e-14 relative of the exact value over the whole double range (it overflows to
    infinity above 709.78 and gives 0 below -707, where the exact value is a denormal or less;
    a NaN stays a NaN). */
inline Lanes expOf (Lanes x) noexcept
{
    constexpr Lanes log2e = lanes (1.4426950408889634);
    constexpr Lanes ln2hi = lanes (0.6931471803691238); // ln 2 to 32 bits: n x ln2hi is exact
    constexpr Lanes ln2lo = lanes (1.9082149292705877e-10);
    constexpr Lanes shifter = lanes (6755399441055744.0); // 1.5 x 2^52: adding it rounds to an integer
    constexpr Lanes lo = lanes (-707.0), hi = lanes (709.782712893384);

    const Lanes xc = minOf (maxOf (x, lo), hi);
    const Lanes big = xc * log2e + shifter;
    const Lanes n = big - shifter;
    const Lanes r = (xc - n * ln2hi) - n * ln2lo; // |r| <= ln 2 / 2

    // Taylor series to r^11 (the rest is below 7e-15 of the sum), in Estrin's order so the powers
    // run side by side.
    constexpr Lanes c1 = lanes (1.0), c2 = lanes (1.0 / 2), c3 = lanes (1.0 / 6), c4 = lanes (1.0 / 24),
                    c5 = lanes (1.0 / 120), c6 = lanes (1.0 / 720), c7 = lanes (1.0 / 5040), c8 = lanes (1.0 / 40320),
                    c9 = lanes (1.0 / 362880), c10 = lanes (1.0 / 3628800), c11 = lanes (1.0 / 39916800);
    const Lanes r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const Lanes p03 = (c1 + r) + r2 * (c2 + r * c3);
    const Lanes p47 = (c4 + r * c5) + r2 * (c6 + r * c7);
    const Lanes p811 = (c8 + r * c9) + r2 * (c10 + r * c11);
    const Lanes p = (p03 + r4 * p47) + r8 * p811;

    // Scale by 2^n (n sits in the low bits of big) in two steps, 2^(n-1) then 2, so that n = 1024
    // just below the overflow does not run out of exponent.
    const LaneBits k = bitsOf (big) - bitsOf (shifter) - LaneBits { 1, 1 };
    Lanes y = fromBits (bitsOf (p) + (k << 52)) * lanes (2.0);
    y = x > hi ? lanes (__builtin_inf()) : y;
    y = x < lo ? lanes (0.0) : y;
    return x != x ? x : y;
}

/** ln x within 2e-14 of the exact value (absolute below e, relative above) for positive normal
    x; infinity stays infinity and a NaN a NaN. Zero, negative and denormal inputs are outside
    its domain: the gain path never has them (it takes the log of |v| + 1e-6 or ms + 1e-12). */
inline Lanes logOf (Lanes x) noexcept
{
    constexpr Lanes ln2hi = lanes (0.6931471803691238);
    constexpr Lanes ln2lo = lanes (1.9082149292705877e-10);
    constexpr Lanes sqrt2 = lanes (1.4142135623730951);
    constexpr Lanes one = lanes (1.0), two = lanes (2.0), half = lanes (0.5);
    constexpr Lanes two52 = lanes (4503599627370496.0), bias = lanes (4503599627370496.0 + 1023.0);
    constexpr LaneBits mantissa = LaneBits { 0x000FFFFFFFFFFFFFULL, 0x000FFFFFFFFFFFFFULL };

    // x = 2^e m with m in [1, 2); then m in [sqrt 1/2, sqrt 2) by moving one factor of 2.
    const LaneBits b = bitsOf (x);
    Lanes m = fromBits ((b & mantissa) | bitsOf (one));
    // The biased exponent as a double: put it under the mantissa of 2^52 and take 2^52 away.
    Lanes e = fromBits ((b >> 52) | bitsOf (two52)) - bias;
    const auto high = m > sqrt2;
    m = high ? m * half : m;
    e = high ? e + one : e;

    // ln m = 2 atanh (s), s = (m - 1) / (m + 1), |s| < 0.1716, z = s^2 < 0.0295:
    // 2s (1 + z/3 + z^2/5 + ... + z^7/15); what is left out is below 2e-13 of ln m.
    constexpr Lanes c3 = lanes (1.0 / 3), c5 = lanes (1.0 / 5), c7 = lanes (1.0 / 7), c9 = lanes (1.0 / 9),
                    c11 = lanes (1.0 / 11), c13 = lanes (1.0 / 13), c15 = lanes (1.0 / 15);
    const Lanes f = m - one;
    const Lanes s = f / (two + f);
    const Lanes z = s * s, z2 = z * z, z4 = z2 * z2;
    const Lanes q03 = (c3 + z * c5) + z2 * (c7 + z * c9);
    const Lanes q46 = (c11 + z * c13) + z2 * c15;
    const Lanes q = q03 + z4 * q46;
    const Lanes s2 = two * s;
    const Lanes lnm = s2 + s2 * (z * q);

    Lanes y = e * ln2hi + (lnm + e * ln2lo);
    y = x == lanes (__builtin_inf()) ? x : y;
    return x != x ? x : y;
}

} // namespace comp
