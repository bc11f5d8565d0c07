/*
 * Turns a frequency, a width and a sample rate into the de-esser's filter coefficients, and blends
 * two such sets so a moving design changes sample by sample. The engine also scrubs its section
 * memories here after each chunk.
 */
#include "DeessDesign.h"

#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cmath>

namespace deess
{

namespace
{
inline ov::BiquadCoeffs lerp (const ov::BiquadCoeffs& a, const ov::BiquadCoeffs& b, double t) noexcept
{
    // Stable (a1, a2) pairs form a triangle, which is convex, so any blend of two stable sections
    // with t from 0 to 1 is stable too.
    return { a.b0 + (b.b0 - a.b0) * t, a.b1 + (b.b1 - a.b1) * t, a.b2 + (b.b2 - a.b2) * t, a.a1 + (b.a1 - a.a1) * t,
             a.a2 + (b.a2 - a.a2) * t };
}

constexpr double butterworthQ = 0.7071067811865476;
} // namespace

void Section::scrub() noexcept
{
    for (Pair* v : { &x1, &x2, &y1, &y2 })
        for (int lane = 0; lane < 2; ++lane)
        {
            // A vector lane cannot bind to a reference, hence the copy out and back.
            double d = (*v)[lane];
            ov::flushValue (d);
            (*v)[lane] = d;
        }
}

double Design::lowerEdge (double f, double w)
{
    return f * std::pow (2.0, -w / 2.0);
}

double Design::upperEdge (double f, double w)
{
    return std::min (20000.0, f * std::pow (2.0, w / 2.0));
}

double Design::bellQ (double w)
{
    const double span = std::pow (2.0, w);
    // One octave gives 1.414 / 1 = 1.414, two give 2 / 3 = 0.667; w must be above 0, or this
    // divides by zero.
    return std::sqrt (span) / (span - 1.0);
}

Design Design::make (double f, double w, double fs)
{
    using ov::biquad;
    const double e0 = lowerEdge (f, w), e1 = upperEdge (f, w);

    Design d;
    // Fourth-order Butterworth below the band (two sections), second-order above it.
    d.h1 = biquad (ov::biquadHighPass, e0, 0.5411961, fs);
    d.h2 = biquad (ov::biquadHighPass, e0, 1.306563, fs);
    d.lp = biquad (ov::biquadLowPass, e1, butterworthQ, fs);
    // Measures the gain below Nyquist: at 44.1 kHz, no higher than 19845 Hz.
    const double fm = std::min (f, 0.45 * fs);
    const double middle = ov::BiquadCoeffs::magnitude (d.h1, fm, fs) * ov::BiquadCoeffs::magnitude (d.h2, fm, fs)
                          * ov::BiquadCoeffs::magnitude (d.lp, fm, fs);
    // The floor keeps the factor at 1e6 or less.
    d.norm = 1.0 / std::max (1e-6, middle);

    d.lo = biquad (ov::biquadLowPass, e0, butterworthQ, fs);
    d.hi = biquad (ov::biquadHighPass, e0, butterworthQ, fs);
    d.bp = biquad (ov::biquadBandPass, f, bellQ (w), fs);
    return d;
}

Design Design::between (const Design& a, const Design& b, double t) noexcept
{
    Design d;
    d.h1 = lerp (a.h1, b.h1, t);
    d.h2 = lerp (a.h2, b.h2, t);
    d.lp = lerp (a.lp, b.lp, t);
    d.norm = a.norm + (b.norm - a.norm) * t;
    d.lo = lerp (a.lo, b.lo, t);
    d.hi = lerp (a.hi, b.hi, t);
    d.bp = lerp (a.bp, b.bp, t);
    return d;
}

} // namespace deess
