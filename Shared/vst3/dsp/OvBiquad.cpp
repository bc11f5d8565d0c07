/*
 * Computes the five coefficients of a second-order filter section from a response type, frequency,
 * q and gain. The frequency is limited first, then one of three branches (cuts, shelves, the rest)
 * fills in the raw terms, and all are divided by a0 at the end.
 */
#include "OvBiquad.h"

#include <algorithm>
#include <cmath>

namespace ov
{

BiquadCoeffs Biquad::design (int type, double frequency, double sampleRate, double q, double gainDb)
{
    // The upper limit, 21829.5 Hz at 44.1 kHz, keeps w below pi, so that s stays positive.
    const double f = frequency < 1.0 ? 1.0 : std::min (frequency, 0.495 * sampleRate);
    const double w = 2.0 * M_PI * f / sampleRate;
    const double c = std::cos (w);
    const double s = std::sin (w);
    // Dividing by 40 gives the square root of the linear gain; a peak applies it once above and
    // once below, so 12 dB gives A = 1.995 and A * A = 3.98 at the centre.
    const double A = std::pow (10.0, gainDb / 40.0);

    double b0, b1, b2, a0, a1, a2;

    if (type == lowPass || type == highPass)
    {
        // A q of -3.01 dB becomes 0.707 here.
        const double alpha = s / (2.0 * std::pow (10.0, q / 20.0));
        if (type == lowPass)
        {
            b0 = b2 = (1.0 - c) / 2.0;
            b1 = 1.0 - c;
        }
        else
        {
            b0 = b2 = (1.0 + c) / 2.0;
            b1 = -(1.0 + c);
        }
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
    }
    else if (type == lowShelf || type == highShelf)
    {
        const double alpha = s / 2.0 * std::sqrt (2.0);
        const double r = 2.0 * std::sqrt (A) * alpha;
        // The two shelves mirror each other, so one sign serves both sets of formulas.
        const double sg = type == lowShelf ? 1.0 : -1.0;
        b0 = A * ((A + 1.0) - sg * (A - 1.0) * c + r);
        b1 = 2.0 * sg * A * ((A - 1.0) - sg * (A + 1.0) * c);
        b2 = A * ((A + 1.0) - sg * (A - 1.0) * c - r);
        a0 = (A + 1.0) + sg * (A - 1.0) * c + r;
        a1 = -2.0 * sg * ((A - 1.0) + sg * (A + 1.0) * c);
        a2 = (A + 1.0) + sg * (A - 1.0) * c - r;
    }
    else
    {
        const double alpha = s / (2.0 * std::max (q, 0.0001));
        // b1 holds for the notch, all-pass and peak; the band-pass sets its own.
        a1 = b1 = -2.0 * c;
        switch (type)
        {
            case bandPass:
                b0 = alpha;
                b1 = 0.0;
                b2 = -alpha;
                a0 = 1.0 + alpha;
                a2 = 1.0 - alpha;
                break;
            case notch:
                b0 = b2 = 1.0;
                a0 = 1.0 + alpha;
                a2 = 1.0 - alpha;
                break;
            case allPass:
                // The numerator is the denominator in reverse order, which leaves the level at 1
                // and changes only the phase.
                b0 = 1.0 - alpha;
                b2 = 1.0 + alpha;
                a0 = 1.0 + alpha;
                a2 = 1.0 - alpha;
                break;
            default: // peak, and anything above the high shelf
                b0 = 1.0 + alpha * A;
                b2 = 1.0 - alpha * A;
                a0 = 1.0 + alpha / A;
                a2 = 1.0 - alpha / A;
                break;
        }
    }

    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

} // namespace ov
