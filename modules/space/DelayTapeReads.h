#pragma once

#include "DelayTapeTanh.h"
#include "dsp/OvHalfbandPair.h"
#include "dsp/OvHermite.h"

#include <emmintrin.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace delay
{

/** The two lines the tape's heads read over a sub-chunk. Each line holds mask + 1 slots and,
    past its end, copies of its first three, so that a slot's four neighbours are one read. */
struct TapeLines
{
    const float* left;
    const float* right;
    int w;      ///< the slot the sub-chunk's first sample writes
    int mask;
    double top; ///< the longest delay a head may read, in samples
};

/** The start of the tape's colour for each sample i < m of a sub-chunk whose reads all lie
    before the slots it writes: each side's line read place[i] samples back from slot w + i
    (left in lane 0, right in lane 1; held to [2, top], not a number reading as 2; four-point
    Hermite between samples, exact at whole delays), times gain[i], then the tape's saturation,
    tapeTanh (1.2 y) / 1.2. Several samples at a time where the processor has AVX2 and FMA, whose
    fused steps round once where one at a time rounds twice: within 2e-13 of one at a time. */
void readAndSaturate (const TapeLines& lines, const ov::Pair* place, const double* gain, ov::Pair* out, int m) noexcept;

/** Four-point Hermite through ym, y0, y1, y2 (newest first) at f past y0, y0 itself at f = 0. */
template <typename V>
inline __attribute__ ((always_inline)) V hermiteAt (V ym, V y0, V y1, V y2, V f) noexcept
{
    const V between = ov::hermite (ym, y0, y1, y2, f);
    return f == 0.0 ? y0 : between;
}

/** A place held to [2, top] (b < a ? b : a, then b > a ? b : a, as the loop's lane minimum and
    maximum: a place that is not a number becomes 2). */
template <typename V>
inline __attribute__ ((always_inline)) V heldPlace (V d, double top) noexcept
{
    const V t = V {} + top, two = V {} + 2.0;
    d = t < d ? t : d;
    return d > two ? d : two;
}

/** One sample i of readAndSaturate. */
inline __attribute__ ((always_inline)) ov::Pair readOne (const TapeLines& h, int i, ov::Pair place, double gain) noexcept
{
    using ov::Pair;
    const Pair d = heldPlace (place, h.top);
    const int iL = (int) d[0], iR = (int) d[1];
    const Pair f = d - Pair { (double) iL, (double) iR };
    const int wp = h.w + i;
    const __m128 qL = _mm_loadu_ps (h.left + ((wp - iL - 2) & h.mask));
    const __m128 qR = _mm_loadu_ps (h.right + ((wp - iR - 2) & h.mask));
    const __m128d oldL = _mm_cvtps_pd (qL), newL = _mm_cvtps_pd (_mm_movehl_ps (qL, qL));
    const __m128d oldR = _mm_cvtps_pd (qR), newR = _mm_cvtps_pd (_mm_movehl_ps (qR, qR));
    const Pair y2 = (Pair) _mm_unpacklo_pd (oldL, oldR), y1 = (Pair) _mm_unpackhi_pd (oldL, oldR);
    const Pair y0 = (Pair) _mm_unpacklo_pd (newL, newR), ym = (Pair) _mm_unpackhi_pd (newL, newR);
    const Pair y = hermiteAt (ym, y0, y1, y2, f);
    return tapeTanh (1.2 * (y * gain)) * 0.8333333333333334;
}

} // namespace delay

#pragma GCC diagnostic pop
