#pragma once

// The steps of the compressor's gain path that need no memory of the sample before: the gain each
// level asks for, dB to a gain factor (as a power of two) and levels to their base-2 logs. They
// run over a whole chunk at once, four values at a time where the processor has AVX.

#include "CompLanes.h"
#include "CompModels.h"

// Four-wide values never cross a call here either (see CompLanes.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace comp
{

/** The static curve of one chunk: level (from the detector value) to target gain in dB. */
struct TargetCurve
{
    bool rms;         // the values are powers (ms + 1e-12), else magnitudes (|v| + 1e-6)
    bool progressive; // the ratio grows with the overshoot
    double threshold, knee, floorGain; // knee already at least the model's; floorGain = -range
    double ratio;
    double slope;     // gain per dB over: ratio - 1 for a feedback circuit, else 1 - 1 / ratio
};

/** over() lane by lane, with the same rules for a NaN. */
template <typename V>
inline __attribute__ ((always_inline)) V overOf (const V& d, double knee) noexcept
{
    const V zero = splat<V> (0.0);
    if (knee <= 0.0)
        return maxOf (d, zero);
    const V e = d + knee / 2.0;
    const V corner = e * e * (0.5 / knee);
    const V d2 = 2.0 * d;
    return d2 <= -knee ? zero : (d2 >= knee ? d : corner);
}

/** The target gain in dB for detector levels in dB (a power's level being half its log). */
template <typename V>
inline __attribute__ ((always_inline)) V targetOfLevel (const V& level, const TargetCurve& k) noexcept
{
    const V floorGain = splat<V> (k.floorGain);
    if (k.progressive || k.knee <= 0.0)
    {
        // e^(-o / 10) = 2^(-o / (10 ln 2)).
        const V o = overOf (level - k.threshold, k.knee);
        if (! k.progressive)
            return maxOf (floorGain, -o * k.slope);
        const V ratio = 1.0 + (k.ratio - 1.0) * (1.0 - ov::exp2Of (o * -0.14426950408889634));
        return maxOf (floorGain, -o * (1.0 - 1.0 / ratio));
    }
    // The fixed ratio over a knee, with the scales folded into the constants so that few steps
    // follow the level (a feedback circuit's next sample waits on them): u is how far the level
    // is into the knee, which starts at u = 0 and ends at u = knee.
    const V u = level + (0.5 * k.knee - k.threshold);
    const V line = u * -k.slope + 0.5 * k.knee * k.slope;
    const V corner = (u * (-0.5 * k.slope / k.knee)) * u;
    const V zero = splat<V> (0.0);
    return maxOf (floorGain, u <= zero ? zero : (u >= splat<V> (k.knee) ? line : corner));
}

/** The target gain in dB for detector values. */
template <typename V>
inline __attribute__ ((always_inline)) V targetOf (const V& in, const TargetCurve& k) noexcept
{
    return targetOfLevel ((k.rms ? 0.5 * DB2 : DB2) * ov::log2Of (in), k);
}

/** gt[j] = the target gain in dB for detector value in[j], for count values. */
void gainTargets (const double* in, double* gt, int count, const TargetCurve& curve) noexcept;

/** out[j] = 2^in[j], for count values. */
void powersOfTwo (const double* in, double* out, int count) noexcept;

/** out[j] = log2 in[j] (in[j] positive), for count values. */
void logsOfTwo (const double* in, double* out, int count) noexcept;

} // namespace comp

#pragma GCC diagnostic pop
