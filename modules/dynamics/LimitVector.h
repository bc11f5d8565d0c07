#pragma once

// Small vector types for the limiter's block passes. GCC's vector extensions lower to whatever
// the target has; a pass marked LIMIT_VECTOR_CLONES is built twice, for AVX2 with FMA and for the
// plain x86-64 baseline, and the loader picks the one the processor runs. Include this only in
// source files, and keep its vectors inside them: their clones pass vectors in AVX registers.

#include <cstdint>
#include <type_traits>

// GCC notes that a clone passes these vectors in AVX registers; nothing outside the including
// file sees them. The note comes at the end of the file, so it stays off to the end.
#pragma GCC diagnostic ignored "-Wpsabi"

#if ! defined(LIMIT_VECTOR_CLONES)
 // Sanitiser builds get the baseline only: a clone's resolver runs during relocation, before the
 // sanitiser's runtime is up, and its instrumented entry crashes there.
 #if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__) \
     && ! defined(__SANITIZE_ADDRESS__)
  #define LIMIT_VECTOR_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
 #else
  #define LIMIT_VECTOR_CLONES
 #endif
#endif

namespace limit
{

/** One vector of 32 bytes of T, and its helpers. */
template <typename T>
struct Vec
{
    typedef T type __attribute__ ((vector_size (32)));
    /** Integers of T's width, for lane masks. */
    typedef std::conditional_t<sizeof (T) == 8, int64_t, int32_t> lane __attribute__ ((vector_size (32)));
    static constexpr int lanes = 32 / (int) sizeof (T);

    static type ld (const T* p) noexcept
    {
        type v;
        __builtin_memcpy (&v, p, sizeof v);
        return v;
    }

    static void st (T* p, type v) noexcept { __builtin_memcpy (p, &v, sizeof v); }
    static type splat (T x) noexcept { return type {} + x; }
    static type abs (type x) noexcept { return x < (T) 0 ? -x : x; }
    static type max (type a, type b) noexcept { return a > b ? a : b; }
    static type min (type a, type b) noexcept { return a < b ? a : b; }
};

} // namespace limit
