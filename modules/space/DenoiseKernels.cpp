#include "DenoiseKernels.h"

#include "dsp/OvExp.h"
#include "dsp/OvFastLog.h"
#include "dsp/OvHalfbandPair.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace denoise::kernels
{

namespace
{
constexpr double ln2 = 0.6931471805599453;

using ov::Pair;
using Mask = decltype (Pair {} < Pair {});

inline Pair load (const double* p) noexcept
{
    Pair v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store (double* p, Pair v) noexcept { std::memcpy (p, &v, sizeof v); }

/** c ? a : b lane by lane. */
inline Pair pick (Mask c, Pair a, Pair b) noexcept { return c ? a : b; }

inline void limitAt (double* lg, const double* cs, const int* width, int half, int k) noexcept
{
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
    const double gamma = std::min (1e9, ps / (b.thr * b.noise[k] + 1e-30));
    const double post = gamma > 1.0 ? gamma - 1.0 : 0.0;
    double xi = b.beta * b.prior[k] + (1.0 - b.beta) * post;
    xi = std::max (xi, 0.15 * (post - 4.0));
    xi = std::max (xi, 0.001);
    const double gw = xi / (1.0 + xi);
    b.prior[k] = std::min (1e6, gw * gw * gamma);
    b.gain[k] = std::max (gw, b.floor[k]);
}
} // namespace

void limitPeaksPlain (double* lg, const double* cs, const int* width, int half) noexcept
{
    for (int k = 1; k <= half; ++k)
        limitAt (lg, cs, width, half, k);
}

void limitPeaks (double* lg, const double* cs, const int* width, int half) noexcept
{
    int k = 1;
    for (; k + 1 <= half; k += 2)
    {
        const int lo0 = std::max (1, k - width[k]), hi0 = std::min (half, k + width[k]);
        const int lo1 = std::max (1, k + 1 - width[k + 1]), hi1 = std::min (half, k + 1 + width[k + 1]);
        const Pair sum { cs[hi0 + 1] - cs[lo0], cs[hi1 + 1] - cs[lo1] };
        const Pair count { (double) (hi0 - lo0 + 1), (double) (hi1 - lo1 + 1) };
        const Pair top = sum / count + ln2;
        const Pair v = load (lg + k);
        store (lg + k, pick (v > top, top, v));
    }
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
        const Pair m = pick (y < x, y, x);
        store (lg + k, ov::log2Of (bias * m + 1e-30) * ln2);
    }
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
    const int half = b.half;
    const Pair thr = Pair {} + b.thr, beta = Pair {} + b.beta, rest = 1.0 - beta;
    int k = 0;
    for (; k + 1 <= half; k += 2)
    {
        const int w0 = b.width[k], w1 = b.width[k + 1];
        const int lo0 = std::max (0, k - w0), hi0 = std::min (half, k + w0);
        const int lo1 = std::max (0, k + 1 - w1), hi1 = std::min (half, k + 1 + w1);
        const Pair sum { b.cs[hi0 + 1] - b.cs[lo0], b.cs[hi1 + 1] - b.cs[lo1] };
        const Pair count { (double) (hi0 - lo0 + 1), (double) (hi1 - lo1 + 1) };
        const Mask wide { w0 != 0 ? -1LL : 0LL, w1 != 0 ? -1LL : 0LL };
        const Pair ps = pick (wide, sum / count, load (b.psd + k));

        const Pair ratio = ps / (thr * load (b.noise + k) + 1e-30);
        const Pair gamma = pick (ratio < 1e9, ratio, Pair {} + 1e9);
        const Pair post = pick (gamma > 1.0, gamma - 1.0, Pair {});
        Pair xi = beta * load (b.prior + k) + rest * post;
        const Pair open = 0.15 * (post - 4.0);
        xi = pick (xi < open, open, xi);
        xi = pick (xi < 0.001, Pair {} + 0.001, xi);
        const Pair gw = xi / (1.0 + xi);
        const Pair pr = gw * gw * gamma;
        store (b.prior + k, pick (pr < 1e6, pr, Pair {} + 1e6));
        const Pair fl = load (b.floor + k);
        store (b.gain + k, pick (gw < fl, fl, gw));
    }
    for (; k <= half; ++k)
        ruleAt (b, k);
}

} // namespace denoise::kernels
