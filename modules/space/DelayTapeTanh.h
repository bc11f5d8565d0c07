#pragma once

// The tape flavour's saturation curve, tanh x from the shared fast exponential: one definition
// for a single value and for vectors of two or four (one lane per value), with the same steps,
// so every width built for the same processor gives every value the same bits (a build with FMA
// fuses some of them, and differs in the last bits).

#include "dsp/OvFastLog.h"

#include <cstdint>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace delay
{

/** Four doubles, one per lane (an AVX register where the processor has them). */
using Quad = double __attribute__ ((vector_size (32)));

/** tanh x within about 1e-8, odd, never past 1, for a double or a vector of doubles: |x| held
    to 40 (tanh 40 is 1 in doubles), 1 - 2 / (e^(2|x|) + 1), the sign of x put back. A NaN stays
    a NaN. Inline, so that a per-sample loop keeps its values in registers. */
template <typename V>
inline __attribute__ ((always_inline)) V tapeTanh (V x) noexcept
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

} // namespace delay

#pragma GCC diagnostic pop
