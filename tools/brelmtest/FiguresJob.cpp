/*
 * Builds one JSON text of numbers computed by the shared signal blocks, so that another
 * implementation can be compared with them. sharedBlockFigures() runs fixed sine signals through
 * an Oversampler, a nested OversamplerMore and an Adaa unit, adds the half-band tables and the
 * biquad designs, and formats them through list() and num(). The units that carry history are
 * created afresh in each call.
 */
#include "FiguresJob.h"

#include "dsp/OvAdaa.h"
#include "dsp/OvBiquadCoeffs.h"
#include "dsp/OvHalfband.h"
#include "dsp/OvNumeric.h"
#include "dsp/OvOversampler.h"
#include "dsp/OvOversamplerMore.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace brm
{

namespace
{
/** A double as JSON, with every digit it needs to read back as the same number. */
std::string num (double v)
{
    // The longest such text has 24 characters, as in -2.2250738585072014e-308, so 40 leave room
    // for the closing zero.
    std::array<char, 40> buf {};
    std::snprintf (buf.data(), buf.size(), "%.17g", v);
    return buf.data();
}

std::string list (const std::vector<double>& v)
{
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i)
        out += (i > 0 ? ", " : "") + num (v[i]);
    return out + "]";
}

struct Design
{
    const char* type;
    int code;
    double f, q, fs, gainDb;
};

std::string biquads()
{
    // The inputs are printed beside the coefficients; code selects the design, while type is the
    // label that goes into the JSON.
    constexpr Design designs[] = {
        { "lowpass", ov::biquadLowPass, 1000.0, 0.70710678, 48000.0, 0.0 },
        { "highpass", ov::biquadHighPass, 250.0, 2.0, 44100.0, 0.0 },
        { "bandpass", ov::biquadBandPass, 3000.0, 0.5, 48000.0, 0.0 },
        { "highshelf", ov::biquadHighShelf, 8000.0, 0.70710678, 48000.0, 6.0 },
        { "highshelf", ov::biquadHighShelf, 500.0, 1.2, 96000.0, -9.0 },
    };
    std::string out = "[";
    for (const auto& d : designs)
    {
        const auto c = ov::biquad (d.code, d.f, d.q, d.fs, d.gainDb);
        // The opening bracket alone has size 1, so the first design gets no comma before it.
        out += std::string (out.size() > 1 ? ", " : "") + "{\"type\": \"" + d.type + "\", \"f\": " + num (d.f)
               + ", \"q\": " + num (d.q) + ", \"fs\": " + num (d.fs) + ", \"gainDb\": " + num (d.gainDb)
               + ", \"c\": " + list ({ c.b0, c.b1, c.b2, c.a1, c.a2 }) + "}";
    }
    return out + "]";
}

/** Outputs n = 7, 27, ..., 187, then 195..199 of 200 steps of x = 0.8 sin(2 pi 1234.5 n / 48000). */
template <typename Stage>
std::vector<double> oversampled (Stage&& stage)
{
    ov::Oversampler os;
    std::vector<double> y;
    // All 200 steps run although 15 outputs are kept, because the oversampler carries its history
    // from step to step.
    for (int n = 0; n < 200; ++n)
    {
        const double v = os.step (0.8 * std::sin (2.0 * M_PI * 1234.5 * n / 48000.0), stage);
        if ((n < 195 && n % 20 == 7) || n >= 195)
            y.push_back (v);
    }
    return y;
}

double tanhCurve (double x) { return std::tanh (x); }
double tanhIntegral (double x) { return ov::lnCosh (x); }
} // namespace

std::string sharedBlockFigures()
{
    // Kept outside the stage lambda and captured by reference, so its history runs on across the
    // stage calls instead of restarting in each.
    ov::OversamplerMore more;
    const auto plain = oversampled ([] (double u) { return std::tanh (3.0 * u); });
    const auto nested = oversampled ([&more] (double u) { return more.step (u, [] (double s) { return s * s * s - 0.5 * s; }); });

    ov::Adaa adaa;
    adaa.clear();
    std::vector<double> averaged;
    for (int n = 0; n < 40; ++n)
    {
        // flat() takes the curve and its integral: the derivative of ln cosh x is tanh x, so the
        // two functions must change together.
        const double y = adaa.flat (2.5 * std::sin (2.0 * M_PI * n / 17.0), tanhCurve, tanhIntegral);
        if (n % 3 == 0)
            averaged.push_back (y);
    }

    // The "about" texts repeat the loops' constants by hand and must be changed along with them.
    return "{\"hb\": " + list (ov::hbCoeffs()) + ",\n \"hb2\": " + list (ov::hb2Coeffs()) + ",\n \"hb3\": "
           + list (ov::hb3Coeffs()) + ",\n \"biquad\": " + biquads()
           + ",\n \"oversampled\": {\"about\": \"x = 0.8 sin(2 pi 1234.5 n / 48000), stage tanh(3 v); outputs n = 7, 27, ..., 187, then 195..199\", \"y\": "
           + list (plain)
           + "},\n \"nested\": {\"about\": \"the same input, an OversamplerMore inside each stage call with u^3 - 0.5 u; same indices\", \"y\": "
           + list (nested)
           + "},\n \"adaa\": {\"about\": \"x = 2.5 sin(2 pi n / 17), tanh through flat() from a cleared unit; every third output from n = 0\", \"y\": "
           + list (averaged) + "}}\n";
}

} // namespace brm
