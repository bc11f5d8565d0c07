#pragma once

// The tape flavour's saturation curve, tanh x as a rational function where the tape drives it and
// from the shared fast exponential past that: one definition for a single value and for vectors
// of two or four (one lane per value), with the same steps, so every width built for the same
// processor gives every value the same bits (a build with FMA fuses some of them, and differs in
// the last bits).

#include "dsp/OvFastLog.h"

#include <cstdint>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace delay
{

/** Four doubles, one per lane (an AVX register where the processor has them). */
using Quad = double __attribute__ ((vector_size (32)));

/** Up to this |x| tapeTanh takes its rational form: 1 - tanh 3 is 0.005, and the tape's
    repeats never drive it past 2.25 (lines held to 1.5, the Hermite's overshoot of a quarter,
    times 1.2). */
constexpr double tanhNearTop = 3.0;

/** tanh x for |x| <= tanhNearTop, within 1.8e-11: the tenth convergent of its continued
    fraction, x / (1 + x^2 / (3 + x^2 / (5 + ... / 19))), as x P(x^2) / Q(x^2) with whole
    coefficients (exact in doubles). Odd, and 0 at 0, by its form. */
template <typename V>
inline __attribute__ ((always_inline)) V tapeTanhNear (V x) noexcept
{
    const V z = x * x;
    const V p = (((55.0 * z + 25740.0) * z + 2837835.0) * z + 91891800.0) * z + 654729075.0;
    const V q = ((((z + 1485.0) * z + 315315.0) * z + 18918900.0) * z + 310134825.0) * z + 654729075.0;
    return x * p / q;
}

/** tanh x within about 3e-9 for any x, odd, never past 1: |x| held to 40 (tanh 40 is 1 in
    doubles), 1 - 2 / (e^(2|x|) + 1), the sign of x put back. A NaN stays a NaN. */
template <typename V>
inline __attribute__ ((always_inline)) V tapeTanhFar (V x) noexcept
{
    using Bits = ov::fastlog::Bits<V>;
    constexpr uint64_t signBit = 0x8000000000000000ULL;
    const Bits sign = ov::fastlog::bitsOf (V {} + 0.0) | signBit;
    const Bits bits = ov::fastlog::bitsOf (x);
    V a = ov::fastlog::fromBits<V> (bits & ~sign);
    const V forty = V {} + 40.0;
    a = forty < a ? forty : a; // std::min (|x|, 40): a NaN stays
    const V e = ov::exp2Of (a * 2.8853900817779268); // e^(2a)
    const V t = 1.0 - 2.0 / (e + 1.0);
    return ov::fastlog::fromBits<V> ((ov::fastlog::bitsOf (t) & ~sign) | (bits & sign));
}

/** The tape's curve, for a double or a vector of doubles: tapeTanhNear up to tanhNearTop,
    tapeTanhFar past it (and for a NaN, which stays a NaN). Within 1.8e-11 of tanh where the
    tape drives it, odd, never past 1. Inline, so that a per-sample loop keeps its values in
    registers; a loop that knows its values are all near takes tapeTanhNear itself, for the same
    bits. */
template <typename V>
inline __attribute__ ((always_inline)) V tapeTanh (V x) noexcept
{
    using namespace ov::fastlog;
    const V a = fromBits<V> (bitsOf (x) & (bitsOf (V {} + 0.0) | 0x7fffffffffffffffULL)); // |x|
    return a <= tanhNearTop + V {} ? tapeTanhNear (x) : tapeTanhFar (x);
}

} // namespace delay

#pragma GCC diagnostic pop
