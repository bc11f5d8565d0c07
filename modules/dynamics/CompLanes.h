#pragma once

// Both channels of a value side by side (left, right), so that one vector operation serves both,
// and what the gain path needs lane by lane, for two or four values at a time. Plain vector code
// (SSE2 or AVX on x86-64, NEON on ARM): no table, no branch. Its logarithm and exponential are
// ov::log2Of and ov::exp2Of (dsp/OvFastLog.h).

#include "dsp/OvFastLog.h"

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

} // namespace comp

#undef COMP_LANES_INLINE
#pragma GCC diagnostic pop
