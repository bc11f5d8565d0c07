#pragma once

// The full de-esser engine driven in blocks for the de-esser tests, and the measures they read:
// a tone's amplitude by correlation, the level of a stretch of output.

#include "dynamics/DeessEngine.h"
#include "dynamics/DeessLayout.h"
#include "Signals.h"
#include "StereoRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace deesstest
{

constexpr double pi = 3.14159265358979323846;

using testsig::Stereo;
using testsig::both;
using testsig::dB;
using testsig::fromDb;

/** Sum of sines, each (frequency, amplitude), switched on over [from, to). */
inline std::vector<float> tones (double fs, int n, std::initializer_list<std::pair<double, double>> parts, int from = 0,
                                 int to = -1)
{
    std::vector<float> x ((size_t) n, 0.0f);
    for (int i = std::max (0, from); i < (to < 0 ? n : std::min (n, to)); ++i)
    {
        double v = 0.0;
        for (const auto& [f, a] : parts)
            v += a * std::sin (2.0 * pi * f * i / fs);
        x[(size_t) i] = (float) v;
    }
    return x;
}

/** The amplitude of the f Hz component of x over [from, from + n) (take n a whole number of cycles). */
inline double amplitudeAt (const std::vector<float>& x, size_t from, size_t n, double f, double fs)
{
    double s = 0.0, c = 0.0;
    for (size_t i = from; i < from + n; ++i)
    {
        s += x[i] * std::sin (2.0 * pi * f * (double) i / fs);
        c += x[i] * std::cos (2.0 * pi * f * (double) i / fs);
    }
    return 2.0 * std::sqrt (s * s + c * c) / (double) n;
}

inline float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}

/** Absolute detection, no look-ahead and no release tail to speak of unless a test sets them. */
inline std::vector<float> params (int mode = 0, int detect = 1)
{
    auto p = ov::defaultsOf (deess::fullLayout());
    p[deess::modeIndex] = (float) mode;
    p[deess::detectIndex] = (float) detect;
    return p;
}

/** The full engine at one sample rate. */
struct Rig
{
    explicit Rig (std::vector<float> values = params(), double rate = 48000.0) : fs (rate), p (std::move (values))
    {
        eng.prepare (fs, 512, 2);
        eng.update (p.data());
    }

    Stereo run (const Stereo& in, int block = 512) { return testsig::runEngine (eng, p.data(), in, block); }

    Stereo run (const std::vector<float>& mono, int block = 512) { return run (both (mono), block); }

    void listen (const char* what)
    {
        auto* m = new juce::DynamicObject();
        juce::var v (m);
        m->setProperty ("type", "set");
        m->setProperty ("k", "listen");
        m->setProperty ("v", what);
        eng.message (v);
    }

    juce::var report() { return testsig::reportOf (eng); }

    double fs;
    std::vector<float> p;
    deess::Engine eng;
};

} // namespace deesstest
