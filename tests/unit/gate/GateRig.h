#pragma once

// The gate's full engine driven in blocks at a chosen rate, with an optional side-chain, and the
// signals its tests feed it.

#include "dynamics/GateEngine.h"
#include "dynamics/GateLayout.h"
#include "StereoRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gatetest
{

using testsig::Stereo;
using testsig::both;
using testsig::dB;
using testsig::fromDb;

/** A constant level (the gate's detector reads it as it is): n samples of value v. */
inline std::vector<float> level (int n, double v) { return std::vector<float> ((size_t) n, (float) v); }

inline std::vector<float> join (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> out;
    for (const auto& p : parts)
        out.insert (out.end(), p.begin(), p.end());
    return out;
}

/** A full gate at its defaults but with LOOKAHEAD and the values given. */
struct Rig
{
    explicit Rig (double rate = 48000.0) : fs (rate), p (ov::defaultsOf (gate::fullLayout()))
    {
        eng.prepare (fs, 512, 2);
    }

    float& operator[] (int index) { return p[(size_t) index]; }

    /** Processes in blocks; the side-chain, when given, is fed with every block. */
    Stereo run (const Stereo& in, const Stereo* side = nullptr, int block = 512)
    {
        if (! updated)
        {
            eng.update (p.data());
            updated = true;
        }
        return testsig::runEngine (eng, p.data(), in, block, side);
    }

    Stereo run (const std::vector<float>& mono, const Stereo* side = nullptr, int block = 512)
    {
        return run (both (mono), side, block);
    }

    juce::var report() { return testsig::reportOf (eng); }

    double fs;
    std::vector<float> p;
    gate::Engine eng;
    bool updated = false;
};

/** The gain the gate applied at each output sample: out[t] / in[t - lat] (0 where the delayed
    input is 0). */
inline std::vector<double> gainOf (const std::vector<float>& in, const std::vector<float>& out, int lat)
{
    std::vector<double> g (out.size(), 0.0);
    for (size_t t = (size_t) lat; t < out.size(); ++t)
        if (in[t - (size_t) lat] != 0.0f)
            g[t] = (double) out[t] / (double) in[t - (size_t) lat];
    return g;
}

/** The level in dB of out over in across [from, to), as an RMS ratio. */
inline double levelDb (const std::vector<float>& in, const std::vector<float>& out, size_t from, size_t to, int lat = 0)
{
    double si = 0.0, so = 0.0;
    for (size_t t = from; t < to; ++t)
    {
        so += (double) out[t] * out[t];
        si += (double) in[t - (size_t) lat] * in[t - (size_t) lat];
    }
    return 10.0 * std::log10 (std::max (so, 1e-300) / std::max (si, 1e-300));
}

} // namespace gatetest

namespace gatetest
{

/** A 1 kHz sine (its samples at 48 kHz touch each crest exactly) whose amplitude follows the
    steps given as (samples, dB) pairs. */
inline std::vector<float> toneSteps (std::initializer_list<std::pair<int, double>> steps, double freq = 1000.0,
                                     double fs = 48000.0)
{
    std::vector<float> out;
    for (const auto& [n, db] : steps)
    {
        const double a = fromDb (db);
        for (int i = 0; i < n; ++i)
        {
            const size_t t = out.size();
            out.push_back ((float) (a * std::sin (2.0 * 3.14159265358979323846 * freq * (double) t / fs)));
        }
    }
    return out;
}

/** The amplitude of the component at freq in x[from, to) (a single-bin DFT over whole cycles). */
inline double amplitudeAt (const std::vector<float>& x, double freq, double fs, size_t from, size_t to)
{
    double re = 0.0, im = 0.0;
    for (size_t t = from; t < to; ++t)
    {
        const double w = 2.0 * 3.14159265358979323846 * freq * (double) t / fs;
        re += x[t] * std::cos (w);
        im += x[t] * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) (to - from);
}

} // namespace gatetest
