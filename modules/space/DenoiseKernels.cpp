/*
 * Works through a window's bins in three jobs: holding log levels close to their local mean,
 * taking tracked minima to logs and back to levels, and turning power and noise into Wiener gains.
 * The vector loops take whole groups of lanes; limitPeaksIn and gainRuleIn return the first bin
 * left over, and the scalar helpers finish from there. Both paths must therefore keep the same
 * operations in the same order, or a bin's result would depend on its position. Neighbourhood
 * means come from running sums the caller has made beforehand, and all state lives in the caller's
 * arrays.
 */
#include "DenoiseKernels.h"

#include "dsp/OvExp.h"
#include "dsp/OvFastLog.h"
#include "dsp/OvHalfbandPair.h"

// Four-lane vectors only inside always-inlined code and the wide loops.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace denoise::kernels
{

namespace
{
constexpr double ln2 = 0.6931471805599453;

using ov::Pair;

// Copying through memcpy puts no alignment demand on p, so a group may start at any bin, such as
// bin 1 in the peak limit.
template <typename V = Pair>
inline __attribute__ ((always_inline)) V load (const double* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V>
inline __attribute__ ((always_inline)) void store (double* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

inline void limitAt (double* lg, const double* cs, const int* width, int half, int k) noexcept
{
    // The span is cut at both ends and the mean divides by the bins really in it: k = 1 with width
    // 8 averages the nine bins 1 .. 9. As cs was summed before the pass, lowering lg[k] here does
    // not pull down the limits of later bins.
    const int lo = std::max (1, k - width[k]), hi = std::min (half, k + width[k]);
    const double top = (cs[hi + 1] - cs[lo]) / (hi - lo + 1) + ln2;
    if (lg[k] > top)
        lg[k] = top;
}

inline void ruleAt (const GainBins& b, int k) noexcept
{
    const int width = b.width[k];
    double ps = b.psd[k];
    if (width != 0)
    {
        const int lo = std::max (0, k - width), hi = std::min (b.half, k + width);
        ps = (b.cs[hi + 1] - b.cs[lo]) / (hi - lo + 1);
    }
    // The 1e-30 keeps the division defined when the noise is zero. The argument order matters:
    // std::min returns its first argument when the ratio is not a number, giving 1e9 just as the
    // vector form's select does.
    const double gamma = std::min (1e9, ps / (b.thr * b.noise[k] + 1e-30));
    const double post = gamma > 1.0 ? gamma - 1.0 : 0.0;
    double xi = b.beta * b.prior[k] + (1.0 - b.beta) * post;
    // Lets a sudden rise through at once instead of waiting for the slow average. With prior 0,
    // beta 0.9 and post 24 the average gives 2.4, but this line gives 0.15 * 20 = 3, so the gain
    // is 0.75.
    xi = std::max (xi, 0.15 * (post - 4.0));
    xi = std::max (xi, 0.001);
    const double gw = xi / (1.0 + xi);
    // Kept for the next window from the gain before flooring, so the reduction limit does not feed
    // back into the estimate. A gain of 0.75 at gamma 25 stores 14.06.
    b.prior[k] = std::min (1e6, gw * gw * gamma);
    b.gain[k] = std::max (gw, b.floor[k]);
}
} // namespace

void limitPeaksPlain (double* lg, const double* cs, const int* width, int half) noexcept
{
    for (int k = 1; k <= half; ++k)
        limitAt (lg, cs, width, half, k);
}

namespace
{
template <typename V>
inline __attribute__ ((always_inline)) int limitPeaksIn (double* lg, const double* cs, const int* width, int half) noexcept
{
    constexpr int lanes = (int) (sizeof (V) / sizeof (double));
    int k = 1;
    for (; k + lanes - 1 <= half; k += lanes)
    {
        // Each bin has its own width, so the sums are gathered lane by lane; only the arithmetic
        // after them is done in parallel.
        V sum, count;
        for (int l = 0; l < lanes; ++l)
        {
            const int lo = std::max (1, k + l - width[k + l]), hi = std::min (half, k + l + width[k + l]);
            sum[l] = cs[hi + 1] - cs[lo];
            count[l] = (double) (hi - lo + 1);
        }
        const V top = sum / count + ln2;
        const V v = load<V> (lg + k);
        store (lg + k, v > top ? top : v);
    }
    return k;
}

template <typename V>
inline __attribute__ ((always_inline)) int gainRuleIn (const GainBins& b) noexcept
{
    constexpr int lanes = (int) (sizeof (V) / sizeof (double));
    const int half = b.half;
    const V thr = V {} + b.thr, beta = V {} + b.beta, rest = 1.0 - beta;
    int k = 0;
    // With half = 1024 there are 1025 bins: four lanes cover 0 .. 1023 and bin 1024 is left to the
    // caller.
    for (; k + lanes - 1 <= half; k += lanes)
    {
        V sum, count, widths;
        for (int l = 0; l < lanes; ++l)
        {
            const int w = b.width[k + l];
            const int lo = std::max (0, k + l - w), hi = std::min (half, k + l + w);
            sum[l] = b.cs[hi + 1] - b.cs[lo];
            count[l] = (double) (hi - lo + 1);
            widths[l] = (double) w;
        }
        // Both sides are computed and chosen per lane. A width of 0 still gives a count of 1, so
        // the unused quotient never divides by zero.
        const V ps = widths != 0.0 ? sum / count : load<V> (b.psd + k);

        const V ratio = ps / (thr * load<V> (b.noise + k) + 1e-30);
        const V gamma = ratio < 1e9 ? ratio : V {} + 1e9;
        const V post = gamma > 1.0 ? gamma - 1.0 : V {};
        V xi = beta * load<V> (b.prior + k) + rest * post;
        const V open = 0.15 * (post - 4.0);
        xi = xi < open ? open : xi;
        xi = xi < 0.001 ? V {} + 0.001 : xi;
        const V gw = xi / (1.0 + xi);
        const V pr = gw * gw * gamma;
        store (b.prior + k, pr < 1e6 ? pr : V {} + 1e6);
        const V fl = load<V> (b.floor + k);
        store (b.gain + k, gw < fl ? fl : gw);
    }
    return k;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four lanes where the processor has them (no fused multiply-adds: each lane rounds alike).
using Quad = double __attribute__ ((vector_size (32)));
// Kept out of line so that AVX2 instructions stay inside functions entered only when the caller
// asks for the wide form.
__attribute__ ((target ("avx2"), noinline)) int limitPeaksWide (double* lg, const double* cs, const int* width, int half) noexcept
{
    return limitPeaksIn<Quad> (lg, cs, width, half);
}
__attribute__ ((target ("avx2"), noinline)) int gainRuleWide (const GainBins& b) noexcept { return gainRuleIn<Quad> (b); }
#else
int limitPeaksWide (double* lg, const double* cs, const int* width, int half) noexcept
{
    return limitPeaksIn<Pair> (lg, cs, width, half);
}
int gainRuleWide (const GainBins& b) noexcept { return gainRuleIn<Pair> (b); }
#endif
} // namespace

void limitPeaks (double* lg, const double* cs, const int* width, int half, bool wide) noexcept
{
    int k = wide ? limitPeaksWide (lg, cs, width, half) : limitPeaksIn<Pair> (lg, cs, width, half);
    for (; k <= half; ++k)
        limitAt (lg, cs, width, half, k);
}

void logsOfMinimaPlain (double* lg, const double* a, const double* b, double bias, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
        lg[k] = std::log (bias * std::min (a[k], b[k]) + 1e-30);
}

void logsOfMinima (double* lg, const double* a, const double* b, double bias, int from, int to) noexcept
{
    int k = from;
    for (; k + 2 <= to; k += 2)
    {
        const Pair x = load (a + k), y = load (b + k);
        const Pair m = y < x ? y : x;
        // The base-2 log times ln 2 is the natural log. The 1e-30 gives a zero minimum a finite
        // log of about -69.
        store (lg + k, ov::log2Of (bias * m + 1e-30) * ln2);
    }
    // An odd last bin goes through the same vector log, so its value does not depend on where a
    // slice from .. to was cut.
    for (; k < to; ++k)
        lg[k] = ov::log2Of (Pair {} + (bias * std::min (a[k], b[k]) + 1e-30))[0] * ln2;
}

void levelsOfLogsPlain (double* out, const double* lg, int from, int to) noexcept
{
    for (int k = from; k < to; ++k)
        out[k] = std::exp (lg[k]);
}

void levelsOfLogs (double* out, const double* lg, int from, int to) noexcept
{
    int k = from;
    for (; k + 2 <= to; k += 2)
        store (out + k, ov::expOf (load (lg + k)));
    for (; k < to; ++k)
        out[k] = ov::expOf (Pair { lg[k], lg[k] })[0];
}

void gainRulePlain (const GainBins& b) noexcept
{
    for (int k = 0; k <= b.half; ++k)
        ruleAt (b, k);
}

void gainRule (const GainBins& b) noexcept
{
    int k = b.wide ? gainRuleWide (b) : gainRuleIn<Pair> (b);
    for (; k <= b.half; ++k)
        ruleAt (b, k);
}

} // namespace denoise::kernels
