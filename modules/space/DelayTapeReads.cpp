// Four-wide values are passed only inside this file, between functions built for the same processor.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "DelayTapeReads.h"

#include "dsp/OvVectorAccess.h"

#include <cstdint>
#include <immintrin.h>

namespace delay
{

namespace
{
using ov::Pair;

void readsAnywhere (const TapeLines& h, const Pair* place, const double* gain, Pair* out, int m) noexcept
{
    for (int i = 0; i < m; ++i)
        out[i] = readOne (h, i, place[i], gain[i]);
}

#if defined(__x86_64__)
/** Four floats as four doubles (exact), in whatever the caller is built for. */
template <typename V>
inline __attribute__ ((always_inline)) V widened (__m128 x) noexcept
{
    using Floats = float __attribute__ ((vector_size (16)));
    return __builtin_convertvector ((Floats) x, V);
}

/** Two samples at a time, both sides each: lanes left i, right i, left i + 1, right i + 1.
    The same operations in the same order, products fused into the sums that take them where the
    caller is built with FMA. Written on plain vectors, so that it takes the caller's build: four
    doubles pass only between functions built for the same processor. */
template <typename V>
inline __attribute__ ((always_inline)) void readsInFours (const TapeLines& h, const Pair* place, const double* gain,
                                                        Pair* out, int m) noexcept
{
    using Ints = int32_t __attribute__ ((vector_size (16)));
    // The lines and the range in locals: the stores to out may not be taken to move them.
    const float* const left = h.left;
    const float* const right = h.right;
    const double top = h.top;
    // Each lane's slot before its delay: the sub-chunk's slot, and one more for the second sample.
    const Ints slotMask = Ints {} + h.mask;
    Ints slot = (Ints {} + (h.w - 2)) + Ints { 0, 0, 1, 1 };
    // First where each lane reads and how far between samples, then the reads: the reads then
    // wait on nothing but their slots.
    alignas (32) Ints slots[32];
    V fracs[32];
    int i = 0;
    for (; i + 2 <= m; i += 2, slot += 2)
    {
        const V d = heldPlace (ov::simd::load<V> (place + i), top);
        const Ints k = __builtin_convertvector (d, Ints);
        fracs[i / 2] = d - __builtin_convertvector (k, V);
        slots[i / 2] = (slot - k) & slotMask;
    }
    const int pairs = i;
    // Whether any |x| the curve is to take is past its near form (or not a number): when none
    // is, the near form alone.
    using Bits = ov::fastlog::Bits<V>;
    const Bits magnitude = Bits {} + 0x7fffffffffffffffULL;
    const V nearTop = V {} + tanhNearTop;
    Bits far {};
    for (i = 0; i < pairs; i += 2)
    {
        const Ints at = slots[i / 2];
        const V f = fracs[i / 2];
        // Rows of four neighbours (oldest first), turned into columns: y2, y1, y0, ym.
        __m128 a = _mm_loadu_ps (left + at[0]);
        __m128 b = _mm_loadu_ps (right + at[1]);
        __m128 c = _mm_loadu_ps (left + at[2]);
        __m128 e = _mm_loadu_ps (right + at[3]);
        _MM_TRANSPOSE4_PS (a, b, c, e);
        const V y2 = widened<V> (a), y1 = widened<V> (b), y0 = widened<V> (c), ym = widened<V> (e);
        const V y = hermiteAt (ym, y0, y1, y2, f);
        const V g { gain[i], gain[i], gain[i + 1], gain[i + 1] };
        const V x = 1.2 * (y * g);
        ov::simd::store (out + i, x);
        const V absX = ov::fastlog::fromBits<V> (ov::fastlog::bitsOf (x) & magnitude);
        far |= (Bits) ~(absX <= nearTop);
    }
    // The saturation in a pass of its own: each sample's reads and curve in one step would be
    // one long chain, too long for the processor to overlap enough of them.
    uint64_t anyFar = 0;
    for (size_t l = 0; l < sizeof (V) / sizeof (double); ++l)
        anyFar |= far[l];
    if (anyFar == 0)
        for (int j = 0; j < pairs; j += 2)
            ov::simd::store (out + j, tapeTanhNear (ov::simd::load<V> (out + j)) * 0.8333333333333334);
    else
        for (int j = 0; j < pairs; j += 2)
            ov::simd::store (out + j, tapeTanh (ov::simd::load<V> (out + j)) * 0.8333333333333334);
    for (; i < m; ++i)
        out[i] = readOne (h, i, place[i], gain[i]);
}

__attribute__ ((target ("avx2,fma"))) void readsAvx2 (const TapeLines& h, const Pair* place, const double* gain,
                                                     Pair* out, int m) noexcept
{
    readsInFours<Quad> (h, place, gain, out, m);
}

using Reads = void (*) (const TapeLines&, const Pair*, const double*, Pair*, int) noexcept;
const Reads reads = ov::simd::hasFusedAvx2() ? readsAvx2 : readsAnywhere;
#else
const auto reads = readsAnywhere;
#endif
} // namespace

void readAndSaturate (const TapeLines& lines, const Pair* place, const double* gain, Pair* out, int m) noexcept
{
    reads (lines, place, gain, out, m);
}

} // namespace delay

