// Four-wide values live only inside the AVX2 build and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "TapeReads.h"

#include "dsp/OvVectorAccess.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tape
{

namespace
{
#define TAPE_READS_INLINE inline __attribute__ ((always_inline))

/** Sample i's four quarter-samples onto both lines; the running loudest per track. */
TAPE_READS_INLINE void writeFour (const HeadReads& h, int i, Pair& loudest) noexcept
{
    const double mo = h.mo[i];
    for (int ph = 0; ph < 4; ++ph)
    {
        const int w = (int) ((h.wp + (unsigned) (4 * i + ph)) & (unsigned) h.mask);
        const Pair written = h.tape4[4 * i + ph] * mo;
        h.lines[0][w] = (float) written[0];
        h.lines[1][w] = (float) written[1];
        const Pair level = written < 0.0 ? -written : written;
        loudest = loudest < level ? level : loudest;
    }
}

/** The count of written quarter-samples at quarter-sample k of the sub-chunk. */
TAPE_READS_INLINE int writtenAt (const HeadReads& h, int k) noexcept
{
    return h.since + k < h.size ? h.since + k : h.size;
}
} // namespace

Pair readHeadsAnywhere (const HeadReads& h, Pair* z, int m) noexcept
{
    const Pair zero {};
    Pair loudest {};
    for (int i = 0; i < m; ++i)
    {
        // The four writes first: no read of these four reaches a place the others write (a
        // read goes back at most dmax + 2 < size - 3).
        writeFour (h, i, loudest);
        for (int ph = 0; ph < 4; ++ph)
        {
            const int k = 4 * i + ph;
            const int w = (int) ((h.wp + (unsigned) k) & (unsigned) h.mask);
            Pair d = h.from[i] + (ph + 1) * h.drift[i];
            d = d < 1.0 ? zero + 1.0 : (d > h.dmax ? zero + h.dmax : d);
            const int di[2] = { (int) d[0], (int) d[1] };
            const Pair f = d - Pair { (double) di[0], (double) di[1] };
            Pair ym, y0, y1, y2;
            for (int c = 0; c < 2; ++c)
            {
                const float* line = h.lines[c];
                const int at = w - di[c];
                ym[c] = line[(at + 1) & h.mask];
                y0[c] = line[at & h.mask];
                y1[c] = line[(at - 1) & h.mask];
                y2[c] = line[(at - 2) & h.mask];
            }
            const Pair c1 = 0.5 * (y1 - ym);
            const Pair c2 = ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
            const Pair c3 = 0.5 * (y2 - ym) + 1.5 * (y0 - y1);
            Pair out = y0 + ((c3 * f + c2) * f + c1) * f;
            const int sn = writtenAt (h, k);
            for (int c = 0; c < 2; ++c)
                if (! (di[c] + 3 < sn))
                    out[c] = 0.0;
            z[k] = out;
        }
    }
    return loudest;
}

#if defined(__x86_64__)
namespace
{
// A track's four quarter-samples of one base sample per instruction; without FMA the same
// operations in the same order as the plain build, so the same bits.
__attribute__ ((target ("avx2"))) Pair readHeadsAvx2 (const HeadReads& h, Pair* z, int m) noexcept
{
    Pair loudest {};
    const __m256d one = _mm256_set1_pd (1.0), dmax = _mm256_set1_pd (h.dmax);
    const __m256d steps = _mm256_set_pd (4.0, 3.0, 2.0, 1.0);
    const __m256d half = _mm256_set1_pd (0.5), k15 = _mm256_set1_pd (1.5), k2 = _mm256_set1_pd (2.0),
                  k25 = _mm256_set1_pd (2.5);
    const __m128i mask = _mm_set1_epi32 (h.mask), phases = _mm_set_epi32 (3, 2, 1, 0);
    const __m128i three = _mm_set1_epi32 (3), oneI = _mm_set1_epi32 (1), twoI = _mm_set1_epi32 (2);
    const __m128i size = _mm_set1_epi32 (h.size);
    const __m128i lastFirst = _mm_set1_epi32 (h.mask - 3); // the last place four points start without wrapping
    for (int i = 0; i < m; ++i)
    {
        writeFour (h, i, loudest);
        const __m128i w = _mm_and_si128 (_mm_add_epi32 (_mm_set1_epi32 ((int) (h.wp + (unsigned) (4 * i))), phases), mask);
        const __m128i sn = _mm_min_epi32 (_mm_add_epi32 (_mm_set1_epi32 (h.since + 4 * i), phases), size);
        __m256d out[2];
        for (int c = 0; c < 2; ++c)
        {
            __m256d d = _mm256_add_pd (_mm256_set1_pd (h.from[i][c]), _mm256_mul_pd (steps, _mm256_set1_pd (h.drift[i][c])));
            d = _mm256_blendv_pd (_mm256_blendv_pd (d, dmax, _mm256_cmp_pd (d, dmax, _CMP_GT_OQ)), one,
                                  _mm256_cmp_pd (d, one, _CMP_LT_OQ));
            const __m128i di = _mm256_cvttpd_epi32 (d);
            const __m256d f = _mm256_sub_pd (d, _mm256_cvtepi32_pd (di));
            const __m128i at = _mm_sub_epi32 (w, di);
            const float* line = h.lines[c];
            // Each quarter-sample's four points lie side by side on the line: one load each and a
            // transpose, unless one of them wraps round the end of the line.
            const __m128i first = _mm_and_si128 (_mm_sub_epi32 (at, twoI), mask);
            __m128 q0, q1, q2, q3;
            if (__builtin_expect (_mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (first, lastFirst))) == 0, 1))
            {
                q0 = _mm_loadu_ps (line + _mm_cvtsi128_si32 (first));
                q1 = _mm_loadu_ps (line + _mm_extract_epi32 (first, 1));
                q2 = _mm_loadu_ps (line + _mm_extract_epi32 (first, 2));
                q3 = _mm_loadu_ps (line + _mm_extract_epi32 (first, 3));
                _MM_TRANSPOSE4_PS (q0, q1, q2, q3); // y2, y1, y0, ym for the four quarter-samples
            }
            else
            {
                q3 = _mm_i32gather_ps (line, _mm_and_si128 (_mm_add_epi32 (at, oneI), mask), 4);
                q2 = _mm_i32gather_ps (line, _mm_and_si128 (at, mask), 4);
                q1 = _mm_i32gather_ps (line, _mm_and_si128 (_mm_sub_epi32 (at, oneI), mask), 4);
                q0 = _mm_i32gather_ps (line, first, 4);
            }
            const __m256d ym = _mm256_cvtps_pd (q3), y0 = _mm256_cvtps_pd (q2);
            const __m256d y1 = _mm256_cvtps_pd (q1), y2 = _mm256_cvtps_pd (q0);
            const __m256d c1 = _mm256_mul_pd (half, _mm256_sub_pd (y1, ym));
            const __m256d c2 = _mm256_sub_pd (_mm256_add_pd (_mm256_sub_pd (ym, _mm256_mul_pd (k25, y0)), _mm256_mul_pd (k2, y1)),
                                              _mm256_mul_pd (half, y2));
            const __m256d c3 = _mm256_add_pd (_mm256_mul_pd (half, _mm256_sub_pd (y2, ym)), _mm256_mul_pd (k15, _mm256_sub_pd (y0, y1)));
            const __m256d poly = _mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (c3, f), c2), f), c1), f);
            const __m256d r = _mm256_add_pd (y0, poly);
            // Silence where d reaches past what was written: di + 3 < sn.
            const __m128i keep = _mm_cmpgt_epi32 (sn, _mm_add_epi32 (di, three));
            out[c] = _mm256_and_pd (r, _mm256_castsi256_pd (_mm256_cvtepi32_epi64 (keep)));
        }
        // Back to pairs: quarter-sample ph of both tracks side by side.
        const __m256d lo = _mm256_unpacklo_pd (out[0], out[1]); // ph 0 and 2
        const __m256d hi = _mm256_unpackhi_pd (out[0], out[1]); // ph 1 and 3
        double* zk = reinterpret_cast<double*> (z + 4 * i);
        _mm256_storeu_pd (zk, _mm256_permute2f128_pd (lo, hi, 0x20));
        _mm256_storeu_pd (zk + 4, _mm256_permute2f128_pd (lo, hi, 0x31));
    }
    return loudest;
}

} // namespace

const HeadReadPass readHeads = ov::simd::hasAvx2() ? readHeadsAvx2 : readHeadsAnywhere;
#else
const HeadReadPass readHeads = readHeadsAnywhere;
#endif

#undef TAPE_READS_INLINE
} // namespace tape
