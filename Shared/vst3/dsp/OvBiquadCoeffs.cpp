/*
 * Designs second-order filter sections and evaluates their gain. biquad() limits its inputs, picks
 * a numerator for the type over a shared denominator, which the shelf replaces, and divides
 * everything by a0. magnitude() relies on that division, since it takes the leading denominator
 * term as 1.
 */
#include "OvBiquadCoeffs.h"

#include <algorithm>
#include <cmath>

namespace ov
{

double BiquadCoeffs::magnitude (const BiquadCoeffs& c, double f, double fs)
{
    const double w = 2.0 * M_PI * f / fs;
    const double c1 = std::cos (w), s1 = std::sin (w);
    const double c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);
    const double nr = c.b0 + c.b1 * c1 + c.b2 * c2;
    const double ni = -(c.b1 * s1 + c.b2 * s2);
    const double dr = 1.0 + c.a1 * c1 + c.a2 * c2;
    const double di = -(c.a1 * s1 + c.a2 * s2);
    return std::sqrt ((nr * nr + ni * ni) / (dr * dr + di * di));
}

BiquadCoeffs biquad (int type, double frequency, double q, double sampleRate, double gainDb)
{
    // Staying below half the sample rate keeps sin w, and so alpha, positive, which holds the
    // poles inside the unit circle. At 48 kHz the cap is 21.6 kHz.
    const double f = std::min (std::max (frequency, 5.0), 0.45 * sampleRate);
    const double w = 2.0 * M_PI * f / sampleRate;
    const double c = std::cos (w);
    const double s = std::sin (w);
    const double alpha = s / (2.0 * std::max (q, 0.05));

    double b0, b1, b2;
    double a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;

    switch (type)
    {
        case biquadLowPass:
            b0 = b2 = (1.0 - c) / 2.0;
            b1 = 1.0 - c;
            break;
        case biquadHighPass:
            b0 = b2 = (1.0 + c) / 2.0;
            b1 = -(1.0 + c);
            break;
        case biquadBandPass:
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            break;
        default:
        {
            // Divided by 40 because the shelf's gain well above the corner is A squared: 6 dB
            // gives A = 1.41, a gain of about 2. At 0 dB numerator and denominator are equal.
            const double A = std::pow (10.0, gainDb / 40.0);
            const double r = 2.0 * std::sqrt (A) * alpha;
            b0 = A * ((A + 1.0) + (A - 1.0) * c + r);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
            b2 = A * ((A + 1.0) + (A - 1.0) * c - r);
            a0 = (A + 1.0) - (A - 1.0) * c + r;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
            a2 = (A + 1.0) - (A - 1.0) * c - r;
            break;
        }
    }

    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

} // namespace ov
