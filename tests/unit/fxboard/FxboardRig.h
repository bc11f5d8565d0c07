#pragma once

// The effects board's full engine with every effect switched off, driven in blocks with a host
// of its own, and the measurements its tests take of what comes out.

#include "Signals.h"
#include "StereoRun.h"
#include "space/FxboardEngine.h"
#include "space/FxboardLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace fxtest
{

constexpr double pi = 3.14159265358979323846;

using testsig::Stereo;
using testsig::both;
using testsig::dB;

/** A full board at its defaults with all seven effects off. */
struct Rig
{
    explicit Rig (double rate = 48000.0) : fs (rate), p (ov::defaultsOf (fxboard::fullLayout()))
    {
        p[fxboard::chOnIndex] = 0.0f;
        eng->prepare (fs, 512, 2);
    }

    float& operator[] (int index) { return p[(size_t) index]; }

    /** Processes in blocks; after each block `each` sees the samples done so far. */
    Stereo run (const Stereo& in, int block = 512, const std::function<void (size_t)>& each = {})
    {
        if (! updated)
        {
            eng->update (p.data());
            updated = true;
        }
        Stereo out = in;
        for (size_t off = 0; off < in.size(); off += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, in.size() - off);
            float* chans[2] = { out.l.data() + off, out.r.data() + off };
            juce::AudioBuffer<float> b (chans, 2, n);
            eng->process (b, p.data(), &host);
            if (each)
                each (off + (size_t) n);
        }
        return out;
    }

    Stereo run (const std::vector<float>& mono, int block = 512) { return run (both (mono), block); }

    juce::var report() { return testsig::reportOf (*eng); }

    double fs;
    std::vector<float> p;
    ov::HostInfo host;
    bool updated = false;
    std::unique_ptr<fxboard::Engine> eng = std::make_unique<fxboard::Engine>();
};

inline std::vector<float> constant (int n, float v) { return std::vector<float> ((size_t) n, v); }

/** The amplitude of the component at freq in x[from, to) (a single-bin DFT). */
inline double amplitudeAt (const std::vector<float>& x, double freq, double fs, size_t from, size_t to)
{
    std::complex<double> s;
    for (size_t t = from; t < to; ++t)
    {
        const double w = 2.0 * pi * freq * (double) t / fs;
        s += (double) x[t] * std::complex<double> (std::cos (w), -std::sin (w));
    }
    return 2.0 * std::abs (s) / (double) (to - from);
}

/** The largest sample-to-sample step of x over [from, to). */
inline double largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t t = std::max<size_t> (from, 1); t < to; ++t)
        m = std::max (m, (double) std::abs (x[t] - x[t - 1]));
    return m;
}

/** The frequency of each cycle of x (from one rising zero crossing to the next, the crossings
    placed between samples on a straight line) from sample `from` on. */
inline std::vector<double> cycleFrequencies (const std::vector<float>& x, double fs, size_t from)
{
    std::vector<double> f;
    double last = -1.0;
    for (size_t t = std::max<size_t> (from, 1); t < x.size(); ++t)
        if (x[t - 1] < 0.0f && x[t] >= 0.0f)
        {
            const double at = (double) (t - 1) + x[t - 1] / (double) (x[t - 1] - x[t]);
            if (last >= 0.0)
                f.push_back (fs / (at - last));
            last = at;
        }
    return f;
}

/** The RMS of x in windows of w samples from `from` on. */
inline std::vector<double> envelope (const std::vector<float>& x, size_t from, int w)
{
    std::vector<double> e;
    for (size_t t = from; t + (size_t) w <= x.size(); t += (size_t) w)
        e.push_back (testsig::rms (x.data() + t, w));
    return e;
}

/** How often e falls below lo, counting again only once it has risen above hi. */
inline int dips (const std::vector<double>& e, double lo, double hi)
{
    int count = 0;
    bool down = false;
    for (double v : e)
    {
        if (! down && v < lo)
        {
            ++count;
            down = true;
        }
        else if (down && v > hi)
            down = false;
    }
    return count;
}

/** Rising crossings of level by x from `from` on (a modulation's cycles). */
inline int risingCrossings (const std::vector<float>& x, size_t from, float level)
{
    int count = 0;
    for (size_t t = std::max<size_t> (from, 1); t < x.size(); ++t)
        if (x[t - 1] < level && x[t] >= level)
            ++count;
    return count;
}

} // namespace fxtest
