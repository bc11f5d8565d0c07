#pragma once

// Measurements shared by the DSP tests: a plain direct-form-I section and the level and phase of
// one tone in a signal, by projection over a whole number of cycles.

#include "dsp/OvBiquadCoeffs.h"

#include <cmath>
#include <complex>
#include <vector>

namespace dsptest
{

constexpr double pi = 3.14159265358979323846;

inline double toDb (double g) { return 20.0 * std::log10 (std::max (std::abs (g), 1e-300)); }

/** y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2. */
struct Section
{
    ov::BiquadCoeffs c;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double run (double x)
    {
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

/** The complex amplitude of the tone at `cycles` cycles over y[start .. start + length): for
    y = A sin(2 pi f n / fs + phi) it returns A e^(i phi). Exact for a whole number of cycles. */
inline std::complex<double> tone (const std::vector<double>& y, int start, int length, double cyclesPerSample)
{
    double s = 0, c = 0;
    for (int n = start; n < start + length; ++n)
    {
        const double ph = 2.0 * pi * cyclesPerSample * n;
        s += y[(size_t) n] * std::sin (ph);
        c += y[(size_t) n] * std::cos (ph);
    }
    return { 2.0 * s / length, 2.0 * c / length };
}

/** A unit sine of f Hz at rate fs, n samples. */
inline std::vector<double> sine (double f, double fs, int n)
{
    std::vector<double> x ((size_t) n);
    for (int k = 0; k < n; ++k)
        x[(size_t) k] = std::sin (2.0 * pi * f * k / fs);
    return x;
}

/** The gain in dB of a section for a sine at f (fs 48 kHz and f an even number of Hz make the
    half-second window hold whole cycles). */
inline double sectionGainDb (const ov::BiquadCoeffs& c, double f, double fs)
{
    const int n = (int) fs;
    const auto x = sine (f, fs, n);
    Section s { c };
    std::vector<double> y ((size_t) n);
    for (int k = 0; k < n; ++k)
        y[(size_t) k] = s.run (x[(size_t) k]);
    return toDb (std::abs (tone (y, n / 2, n / 2, f / fs)));
}

} // namespace dsptest
