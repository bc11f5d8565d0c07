// Four-wide values live only inside the AVX2 build and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "TapeHeadFir.h"

#include "dsp/OvVectorAccess.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tape
{

namespace
{
constexpr int mid = 31; ///< the centre tap, and the taps either side of it

/** Sample i of the run, both tracks: the centre tap plus the folded sum of the others. */
inline __attribute__ ((always_inline)) void oneSample (const HeadFirRun& h, int i) noexcept
{
    const Pair* centre = h.x + HeadFirRun::firHistory - mid + i;
    const Pair s = h.folded[0] * centre[0] + ov::foldedSum<mid> (h.folded + 1, centre - 1, centre + 1);
    h.L[i] = s[0] * h.g[i];
    h.R[i] = s[1] * h.g[i];
}
} // namespace

void headFirAnywhere (const HeadFirRun& h, int m) noexcept
{
    for (int i = 0; i < m; ++i)
        oneSample (h, i);
}

#if defined(__x86_64__)
namespace
{
#define TAPE_FIR_AVX2 __attribute__ ((target ("avx2"), always_inline)) inline

/** Tap t (each tap in all four lanes in cq) on the values t samples either side of centre, for
    two samples side by side. */
TAPE_FIR_AVX2 __m256d term (const __m256d* cq, const double* centre, int t) noexcept
{
    return _mm256_mul_pd (cq[t], _mm256_add_pd (_mm256_loadu_pd (centre - 2 * t), _mm256_loadu_pd (centre + 2 * t)));
}

/** W pairs of samples from centre on, (left i, right i, left i + 1, right i + 1) each, through the
    same four accumulators in the same order as foldedSum. */
template <int W>
TAPE_FIR_AVX2 void sumsAt (const __m256d* cq, const double* centre, __m256d (&out)[W]) noexcept
{
    __m256d a0[W], a1[W], a2[W], a3[W];
    for (int w = 0; w < W; ++w)
    {
        const double* c = centre + 4 * w;
        a0[w] = term (cq, c, 1);
        a1[w] = term (cq, c, 2);
        a2[w] = term (cq, c, 3);
        a3[w] = term (cq, c, 4);
    }
    int t = 5;
    for (; t + 4 <= mid + 1; t += 4)
        for (int w = 0; w < W; ++w)
        {
            const double* c = centre + 4 * w;
            a0[w] = _mm256_add_pd (a0[w], term (cq, c, t));
            a1[w] = _mm256_add_pd (a1[w], term (cq, c, t + 1));
            a2[w] = _mm256_add_pd (a2[w], term (cq, c, t + 2));
            a3[w] = _mm256_add_pd (a3[w], term (cq, c, t + 3));
        }
    for (; t <= mid; ++t)
        for (int w = 0; w < W; ++w)
            a0[w] = _mm256_add_pd (a0[w], term (cq, centre + 4 * w, t));
    for (int w = 0; w < W; ++w)
    {
        const __m256d folded = _mm256_add_pd (_mm256_add_pd (a0[w], a1[w]), _mm256_add_pd (a2[w], a3[w]));
        out[w] = _mm256_add_pd (_mm256_mul_pd (cq[0], _mm256_loadu_pd (centre + 4 * w)), folded);
    }
}

/** A pair of samples from i on, scaled by g, back to one line per track. */
TAPE_FIR_AVX2 void storePair (const HeadFirRun& h, int i, __m256d s) noexcept
{
    const __m128d first = _mm256_castpd256_pd128 (s), second = _mm256_extractf128_pd (s, 1);
    const __m128d g = _mm_loadu_pd (h.g + i);
    _mm_storeu_pd (h.L + i, _mm_mul_pd (_mm_unpacklo_pd (first, second), g));
    _mm_storeu_pd (h.R + i, _mm_mul_pd (_mm_unpackhi_pd (first, second), g));
}

// Two samples per instruction, four per pass over the taps; without FMA the same bits as the
// plain build.
__attribute__ ((target ("avx2"))) void headFirAvx2 (const HeadFirRun& h, int m) noexcept
{
    const double* x = reinterpret_cast<const double*> (h.x + HeadFirRun::firHistory - mid);
    __m256d cq[mid + 1];
    for (int t = 0; t <= mid; ++t)
        cq[t] = _mm256_set1_pd (h.folded[t][0]);
    int i = 0;
    for (; i + 4 <= m; i += 4)
    {
        __m256d s[2];
        sumsAt<2> (cq, x + 2 * i, s);
        storePair (h, i, s[0]);
        storePair (h, i + 2, s[1]);
    }
    if (i + 2 <= m)
    {
        __m256d s[1];
        sumsAt<1> (cq, x + 2 * i, s);
        storePair (h, i, s[0]);
        i += 2;
    }
    if (i < m)
        oneSample (h, i);
}

#undef TAPE_FIR_AVX2

} // namespace

const HeadFirPass headFir = ov::simd::hasAvx2() ? headFirAvx2 : headFirAnywhere;
#else
const HeadFirPass headFir = headFirAnywhere;
#endif

} // namespace tape
