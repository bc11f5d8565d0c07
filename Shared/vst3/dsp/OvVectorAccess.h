#pragma once

#include <cstring>

namespace ov::simd
{

/** A vector of type V read from memory of any alignment, starting at p. */
template <typename V, typename T>
inline __attribute__ ((always_inline)) V load (const T* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

/** A vector written to memory of any alignment, starting at p. */
template <typename V, typename T>
inline __attribute__ ((always_inline)) void store (T* p, const V& v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

/** True when the processor runs AVX2 instructions. Passes built twice pick their build with it
    once, while the library loads, so nothing is resolved on the audio thread. */
bool hasAvx2() noexcept;

/** True when the processor runs AVX2 and fused multiply-add instructions (every AVX2 processor so
    far has both), for builds that fuse. */
bool hasFusedAvx2() noexcept;

} // namespace ov::simd
