// Four-wide values live only inside the AVX2 builds of the passes and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "AfilterSweep.h"

#include "dsp/OvTurns.h"
#include "dsp/OvVectorAccess.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace afilter::sweep
{

namespace
{
void sinesAnywhere (const double* ph, double* out, int from, int m) noexcept
{
    for (int i = from; i < m; ++i)
        out[i] = ov::sinOfTurns (ph[i]);
}

void cutoffsAnywhere (const Reach& r, const double* table, const double* v, const double* e, double* u, double* g, int from,
                      int m) noexcept
{
    for (int i = from; i < m; ++i)
    {
        u[i] = unitsOf (r, v[i], e[i]);
        g[i] = coefficientAt (table, u[i]);
    }
}

#if defined(__x86_64__)
using V = double __attribute__ ((vector_size (32)));
// Loads and stores through the processor's own instructions, so that four doubles never pass
// to a function built for another processor.
__attribute__ ((target ("avx2"))) inline V load (const double* p) noexcept { return (V) _mm256_loadu_pd (p); }
__attribute__ ((target ("avx2"))) inline void store (double* p, V x) noexcept { _mm256_storeu_pd (p, (__m256d) x); }

/** ov::sinOfTurns on four lanes: the quarter taken as q - 4 floor (q / 4), which is the
    (long long) q & 3 of the one-lane form for every whole q it meets, and both series worked out,
    the lane's own picked. Without FMA (not enabled here) every operation rounds as there. */
__attribute__ ((target ("avx2"))) int sinesAvx2 (const double* ph, double* out, int m) noexcept
{
    constexpr double shifter = 6755399441055744.0;
    int i = 0;
    for (; i + 4 <= m; i += 4)
    {
        const V t = load (ph + i);
        const V q = (4.0 * t + shifter) - shifter;
        const V r = t - 0.25 * q;
        const V a = 6.283185307179586 * r;
        const V a2 = a * a;
        const V quarter = q - 4.0 * (V) _mm256_floor_pd ((__m256d) (0.25 * q));
        const V p = 1.0 + a2 * (-1.0 / 6.0 + a2 * (1.0 / 120.0 + a2 * (-1.0 / 5040.0 + a2 * (1.0 / 362880.0
                    + a2 * (-1.0 / 39916800.0 + a2 * (1.0 / 6227020800.0 + a2 * (-1.0 / 1307674368000.0)))))));
        const V c = 1.0 + a2 * (-0.5 + a2 * (1.0 / 24.0 + a2 * (-1.0 / 720.0 + a2 * (1.0 / 40320.0 + a2 * (-1.0 / 3628800.0
                    + a2 * (1.0 / 479001600.0 + a2 * (-1.0 / 87178291200.0 + a2 * (1.0 / 20922789888000.0))))))));
        const V s = a * p;
        const V sine = quarter == 0.0 ? s : -s;
        const V cosine = quarter == 1.0 ? c : -c;
        store (out + i, (quarter == 1.0 || quarter == 3.0) ? cosine : sine);
    }
    return i;
}

/** table[at[k]] in lane k (the masked form, whose lanes start from zeros rather than from
    nothing). */
__attribute__ ((target ("avx2"))) inline V gather (const double* table, __m128i at) noexcept
{
    const __m256d all = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
    return (V) _mm256_mask_i32gather_pd (_mm256_setzero_pd(), table, at, all, 8);
}

__attribute__ ((target ("avx2"))) int cutoffsAvx2 (const Reach& r, const double* table, const double* v, const double* e,
                                                  double* u, double* g, int m) noexcept
{
    int i = 0;
    for (; i + 4 <= m; i += 4)
    {
        V x = r.base + r.env * load (e + i) + r.lfo * load (v + i);
        x = x > 0.0 ? x : V {};
        x = x < 4096.0 ? x : V {} + 4096.0;
        const __m128i at = _mm256_cvttpd_epi32 ((__m256d) x);
        const V whole = (V) _mm256_cvtepi32_pd (at);
        const V lo = gather (table, at);
        const V hi = gather (table + 1, at);
        store (u + i, x);
        store (g + i, lo + (x - whole) * (hi - lo));
    }
    return i;
}

const bool wide = ov::simd::hasAvx2();
#endif
} // namespace

void lfoValues (int shape, const double* ph, const uint32_t* n, double w, double* out, int m) noexcept
{
    if (shape == 0)
    {
        int from = 0;
#if defined(__x86_64__)
        if (wide)
            from = sinesAvx2 (ph, out, m);
#endif
        sinesAnywhere (ph, out, from, m);
        return;
    }
    for (int i = 0; i < m; ++i)
        out[i] = lfoValue (shape, ph[i], n[i], w);
}

void cutoffs (const Reach& r, const double* table, const double* v, const double* e, double* u, double* g, int m) noexcept
{
    int from = 0;
#if defined(__x86_64__)
    if (wide)
        from = cutoffsAvx2 (r, table, v, e, u, g, m);
#endif
    cutoffsAnywhere (r, table, v, e, u, g, from, m);
}

} // namespace afilter::sweep
