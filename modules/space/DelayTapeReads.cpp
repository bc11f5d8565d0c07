// Four-wide values are passed only inside this file, between functions built for the same processor.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "DelayTapeReads.h"

#include "dsp/OvVectorAccess.h"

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
/** Two samples at a time, both sides each: lanes left i, right i, left i + 1, right i + 1.
    Without FMA the same operations in the same order, so the same bits. */
/** Four floats as four doubles (exact), in whatever the caller is built for. */
template <typename V>
inline __attribute__ ((always_inline)) V widened (__m128 x) noexcept
{
    using Floats = float __attribute__ ((vector_size (16)));
    return __builtin_convertvector ((Floats) x, V);
}

template <typename V>
inline __attribute__ ((always_inline)) void readsInFours (const TapeLines& h, const Pair* place, const double* gain, Pair* out,
                                                        int m) noexcept
{
    int i = 0;
    for (; i + 2 <= m; i += 2)
    {
        const V d = heldPlace (ov::simd::load<V> (place + i), h.top);
        const int k0 = (int) d[0], k1 = (int) d[1], k2 = (int) d[2], k3 = (int) d[3];
        const V f = d - V { (double) k0, (double) k1, (double) k2, (double) k3 };
        const int wp = h.w + i;
        // Rows of four neighbours (oldest first), turned into columns: y2, y1, y0, ym.
        __m128 a = _mm_loadu_ps (h.left + ((wp - k0 - 2) & h.mask));
        __m128 b = _mm_loadu_ps (h.right + ((wp - k1 - 2) & h.mask));
        __m128 c = _mm_loadu_ps (h.left + ((wp + 1 - k2 - 2) & h.mask));
        __m128 e = _mm_loadu_ps (h.right + ((wp + 1 - k3 - 2) & h.mask));
        _MM_TRANSPOSE4_PS (a, b, c, e);
        const V y2 = widened<V> (a), y1 = widened<V> (b), y0 = widened<V> (c), ym = widened<V> (e);
        const V y = hermiteAt (ym, y0, y1, y2, f);
        const V g { gain[i], gain[i], gain[i + 1], gain[i + 1] };
        ov::simd::store (out + i, tapeTanh (1.2 * (y * g)) * 0.8333333333333334);
    }
    for (; i < m; ++i)
        out[i] = readOne (h, i, place[i], gain[i]);
}

__attribute__ ((target ("avx2"))) void readsAvx2 (const TapeLines& h, const Pair* place, const double* gain, Pair* out,
                                                int m) noexcept
{
    readsInFours<Quad> (h, place, gain, out, m);
}

using Reads = void (*) (const TapeLines&, const Pair*, const double*, Pair*, int) noexcept;
const Reads reads = ov::simd::hasAvx2() ? readsAvx2 : readsAnywhere;
#else
const auto reads = readsAnywhere;
#endif
} // namespace

void readAndSaturate (const TapeLines& lines, const Pair* place, const double* gain, Pair* out, int m) noexcept
{
    reads (lines, place, gain, out, m);
}

} // namespace delay

