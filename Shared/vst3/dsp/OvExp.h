#pragma once

// The natural exponential lane by lane on vectors of doubles, to full double precision (within
// three units in the last place of std::exp), for loops that need std::exp's figures but run
// several channels side by side: a table of 32 steps, no branch, no division.

#include "OvFastLog.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ov
{

/** 2^(j / 32) for j = 0..31. */
inline constexpr double expSteps[32] = { 1.0, 1.0218971486541166, 1.0442737824274138, 1.0671404006768237, 1.0905077326652577, 1.1143867425958924, 1.1387886347566916, 1.1637248587775775, 1.189207115002721, 1.215247359980469, 1.241857812073484, 1.2690509571917332, 1.2968395546510096, 1.3252366431597413, 1.3542555469368927, 1.383909881963832, 1.4142135623730951, 1.4451808069770467, 1.4768261459394993, 1.5091644275934228, 1.5422108254079407, 1.5759808451078865, 1.6104903319492543, 1.645755478153965, 1.681792830507429, 1.718619298122478, 1.7562521603732995, 1.7947090750031072, 1.8340080864093424, 1.8741676341103, 1.9152065613971474, 1.9571441241754002 };

/** e^x for x in [-708, 709] to within three units in the last place; below -708 it is 0 (the
    exact value is under 3.3e-308 there), above 709 infinity, and a NaN stays a NaN. With edges
    false, for callers that know x is within [-708, 709]: the same figures, nothing else. */
template <typename V, bool edges = true>
inline __attribute__ ((always_inline)) V expOf (const V& x) noexcept
{
    using namespace fastlog;
    using Signed = typename SignedFor<V>::Type;
    // x = (n / 32) ln 2 + r with |r| <= ln 2 / 64: n by rounding through 1.5 x 2^52, r in two
    // parts of ln 2 / 32 (the high part has zero low bits, so n times it is exact).
    const V lo = V {} - 708.0, hi = V {} + 709.0;
    const V shifter = V {} + 6755399441055744.0;
    const V big = x * 46.16624130844683 + shifter;
    const V n = big - shifter;
    const V r = (x - n * 0.021660849386535119) - n * 5.963171653970587e-12;

    // e^r by its Taylor series to r^6 (the first term left out is below 3.5e-18 relative), in
    // Estrin's order so that the powers of r run beside the sums.
    const V r2 = r * r, r4 = r2 * r2;
    const V p01 = 1.0 + r;
    const V p23 = 0.5 + r * 0.16666666666666666;
    const V p45 = 0.041666666666666664 + r * 0.008333333333333333;
    const V p = (p01 + r2 * p23) + r4 * (p45 + r2 * 0.001388888888888889);

    // Times 2^(n / 32): the step of the table for n mod 32, the whole part into the exponent.
    // Out of range the result depends on x alone.
    const Signed whole = (Signed) (bitsOf (big) - bitsOf (shifter));
    V step;
    for (int l = 0; l < (int) (sizeof (V) / sizeof (double)); ++l)
        step[l] = expSteps[whole[l] & 31];
    const V outside = x > hi ? V {} + __builtin_inf() : (x < lo ? V {} : x);
    const V e = fromBits<V> (bitsOf (step * p) + (Bits<V>) ((whole >> 5) << 52));
    if constexpr (! edges)
        return e;
    return x >= lo && x <= hi ? e : outside;
}

} // namespace ov

#pragma GCC diagnostic pop
