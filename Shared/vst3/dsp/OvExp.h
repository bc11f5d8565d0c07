#pragma once

// The natural exponential lane by lane on vectors of doubles, to full double precision (within
// two units in the last place of std::exp), for loops that need std::exp's figures but run
// several channels side by side: no table, no branch, no division.

#include "OvFastLog.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ov
{

/** e^x for x in [-708, 709] to within two units in the last place; below -708 it is 0 (the
    exact value is under 3.3e-308 there), above 709 infinity, and a NaN stays a NaN. */
template <typename V>
inline __attribute__ ((always_inline)) V expOf (const V& x) noexcept
{
    using namespace fastlog;
    // x = n ln 2 + r with |r| <= ln 2 / 2: n by rounding through 1.5 x 2^52, r in two parts of
    // ln 2 (the high part has zero low bits, so n times it is exact).
    const V lo = V {} - 708.0, hi = V {} + 709.0;
    const V shifter = V {} + 6755399441055744.0;
    const V big = x * 1.4426950408889634 + shifter;
    const V n = big - shifter;
    const V r = (x - n * 0.6931471803691238) - n * 1.9082149292705877e-10;

    // e^r by its Taylor series to r^12 (the first term left out is below 1.7e-16 relative), in
    // Estrin's order so that the powers of r run beside the sums.
    const V r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const V p01 = 1.0 + r;
    const V p23 = 0.5 + r * 0.16666666666666666;
    const V p45 = 0.041666666666666664 + r * 0.008333333333333333;
    const V p67 = 0.001388888888888889 + r * 0.0001984126984126984;
    const V p89 = 2.48015873015873e-05 + r * 2.7557319223985893e-06;
    const V p1011 = 2.755731922398589e-07 + r * 2.505210838544172e-08;
    const V q0 = p01 + r2 * p23, q1 = p45 + r2 * p67, q2 = p89 + r2 * p1011;
    const V p = (q0 + r4 * q1) + r8 * (q2 + r4 * 2.08767569878681e-09);

    // Times 2^n: n sits in the low bits of big. Out of range the result depends on x alone.
    const V outside = x > hi ? V {} + __builtin_inf() : (x < lo ? V {} : x);
    const V e = fromBits<V> (bitsOf (p) + ((bitsOf (big) - bitsOf (shifter)) << 52));
    return x >= lo && x <= hi ? e : outside;
}

} // namespace ov

#pragma GCC diagnostic pop
