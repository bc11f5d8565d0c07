#pragma once

// The delay's full engine driven in blocks at a chosen rate and song position, and the signals
// and measurements its tests use.

#include "space/DelayEngine.h"
#include "Signals.h"
#include "StereoRun.h"
#include "space/DelayLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace delaytest
{

constexpr double pi = 3.14159265358979323846;

using testsig::both;
using testsig::dB;
using Stereo = testsig::Stereo;

inline Stereo silence (int n) { return { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) }; }

/** n samples of silence with one sample of value v at `at`. */
inline std::vector<float> impulse (int n, int at = 0, float v = 1.0f)
{
    std::vector<float> x ((size_t) n);
    x[(size_t) at] = v;
    return x;
}

/** A Hann-windowed tone burst of `len` samples at the start of n samples. */
inline std::vector<float> burst (double freq, double fs, int len, int n, double amplitude = 0.5)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < len; ++i)
    {
        const double win = 0.5 - 0.5 * std::cos (2.0 * pi * i / (double) len);
        x[(size_t) i] = (float) (amplitude * win * std::sin (2.0 * pi * freq * i / fs));
    }
    return x;
}

inline double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t t = from; t < to; ++t)
        s += (double) x[t] * x[t];
    return std::sqrt (s / (double) std::max<size_t> (1, to - from));
}

inline double energy (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t t = from; t < std::min (to, x.size()); ++t)
        s += (double) x[t] * x[t];
    return s;
}

inline double peak (const std::vector<float>& x, size_t from, size_t to)
{
    double p = 0.0;
    for (size_t t = from; t < std::min (to, x.size()); ++t)
        p = std::max (p, (double) std::abs (x[t]));
    return p;
}

/** The largest change from one sample to the next in [from, to). */
inline double largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    double d = 0.0;
    for (size_t t = std::max<size_t> (from, 1); t < std::min (to, x.size()); ++t)
        d = std::max (d, (double) std::abs (x[t] - x[t - 1]));
    return d;
}

/** The delay with its restart (what a fault calls) open to the tests. */
struct Restartable : delay::Engine
{
    using delay::Engine::reset;
};

/** The full delay at its defaults (or at the values given). */
struct Rig
{
    explicit Rig (double rate = 48000.0) : fs (rate), p (ov::defaultsOf (delay::fullLayout()))
    {
        eng.prepare (fs, 512, 2);
    }

    float& operator[] (int index) { return p[(size_t) index]; }

    /** Digital, both loop cuts out, repeats only (mix 100 %), at the time and feedback given:
        what comes out is the input's repeats sample for sample. */
    Rig& plain (double timeMs, double feedback)
    {
        p[delay::flavourIndex] = 0.0f;
        p[delay::lowcutIndex] = 20.0f;
        p[delay::highcutIndex] = 20000.0f;
        p[delay::mixIndex] = 100.0f;
        p[delay::timeIndex] = (float) timeMs;
        p[delay::feedbackIndex] = (float) feedback;
        return *this;
    }

    /** Processes in blocks (as testsig::runEngine does, but with the rig's song position). */
    Stereo run (const Stereo& in, int block = 512)
    {
        if (! updated)
        {
            eng.update (p.data());
            updated = true;
        }
        Stereo out = in;
        for (size_t off = 0; off < in.size(); off += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, in.size() - off);
            float* chans[2] = { out.l.data() + off, out.r.data() + off };
            juce::AudioBuffer<float> b (chans, 2, n);
            eng.process (b, p.data(), &host);
        }
        return out;
    }

    Stereo run (const std::vector<float>& mono, int block = 512) { return run (both (mono), block); }

    juce::var report() { return testsig::reportOf (eng); }

    double fs;
    std::vector<float> p;
    ov::HostInfo host;
    Restartable eng;
    bool updated = false;
};

/** The indices where |x| rises above `threshold` after at least `gap` quieter samples: the
    onsets of the repeats of a click. */
inline std::vector<size_t> onsets (const std::vector<float>& x, double threshold, size_t gap = 64)
{
    std::vector<size_t> at;
    size_t last = 0;
    bool any = false;
    for (size_t t = 0; t < x.size(); ++t)
        if (std::abs (x[t]) > threshold)
        {
            if (! any || t - last > gap)
                at.push_back (t);
            last = t;
            any = true;
        }
    return at;
}

} // namespace delaytest
