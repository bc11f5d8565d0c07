/*
 * Turns corner frequencies, decibels and a sample rate into filter coefficients already divided by
 * the leading denominator term, holding no state of its own.
 */
#include "TapeFilters.h"

#include <algorithm>
#include <cmath>

namespace tape
{

namespace
{
/** Keeps a corner below Nyquist so its prewarped tangent stays finite and positive. */
double corner (double f, double fs) noexcept { return std::clamp (f, 1e-3, 0.499 * fs); }
} // namespace

First shelf1 (double fz, double fp, double fs) noexcept
{
    const double kz = 1.0 / std::tan (M_PI * corner (fz, fs) / fs);
    const double kp = 1.0 / std::tan (M_PI * corner (fp, fs) / fs);
    const double n = 1.0 + kp;
    // The coefficients give gain 1 at DC and kz / kp at Nyquist.
    return { (1.0 + kz) / n, (1.0 - kz) / n, (1.0 - kp) / n };
}

First invert1 (const First& c) noexcept
{
    // Zero and pole swap places, so c0 must not be zero and the result is stable only while |c1| <
    // |c0|, which shelf1 ensures by keeping kz positive.
    return { 1.0 / c.c0, c.c2 / c.c0, c.c1 / c.c0 };
}

First tilt1 (double fc, double dB, double fs) noexcept
{
    const double g = std::pow (10.0, dB / 20.0);
    // The sqrt (g) puts the half-way gain at fc: 6 dB gives g near 2 and about 1.41 there. fc must
    // be above zero, or the pole lands on the unit circle.
    const double K = std::tan (M_PI * std::min (fc, 0.4 * fs) / fs) * std::sqrt (g);
    const double n = 1.0 + K;
    return { (g + K) / n, (K - g) / n, (K - 1.0) / n };
}

ov::BiquadCoeffs peak2 (double f, double q, double dB, double fs) noexcept
{
    const double w = 2.0 * M_PI * std::clamp (f, 5.0, 0.45 * fs) / fs;
    const double alpha = std::sin (w) / (2.0 * q);
    // Dividing by 40 makes A the root of the peak gain, as alpha * A over alpha / A yields A
    // squared at f.
    const double A = std::pow (10.0, dB / 40.0);
    const double a0 = 1.0 + alpha / A;
    ov::BiquadCoeffs c;
    c.b0 = (1.0 + alpha * A) / a0;
    c.b1 = -2.0 * std::cos (w) / a0;
    c.b2 = (1.0 - alpha * A) / a0;
    c.a1 = c.b1;
    c.a2 = (1.0 - alpha / A) / a0;
    return c;
}

ov::BiquadCoeffs high2 (double f, double q, double fs) noexcept
{
    const double w = 2.0 * M_PI * std::clamp (f, 5.0, 0.45 * fs) / fs;
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    ov::BiquadCoeffs c;
    c.b0 = (1.0 + std::cos (w)) / 2.0 / a0;
    // Both zeros sit at DC, which is blocked entirely.
    c.b1 = -2.0 * c.b0;
    c.b2 = c.b0;
    c.a1 = -2.0 * std::cos (w) / a0;
    c.a2 = (1.0 - alpha) / a0;
    return c;
}

} // namespace tape
