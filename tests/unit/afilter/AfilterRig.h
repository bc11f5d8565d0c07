#pragma once

// The auto filter's full engine driven in blocks at a chosen rate with a chosen song position,
// and the measurements its tests take of what comes out.

#include "Signals.h"
#include "StereoRun.h"
#include "tone/AfilterEngine.h"
#include "tone/AfilterLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace aftest
{

constexpr double pi = 3.14159265358979323846;
constexpr int latency = 83;

using testsig::Stereo;
using testsig::both;
using testsig::dB;

/** A full auto filter at its defaults, with OUTPUT at 0 dB and the LFO and follower still, so
    that the cutoff is FREQUENCY unless a test moves it. */
struct Rig
{
    explicit Rig (double rate = 48000.0) : fs (rate), p (ov::defaultsOf (afilter::fullLayout()))
    {
        eng->prepare (fs, 512, 2);
        p[afilter::outIndex] = 0.0f;
        p[afilter::depthIndex] = 0.0f;
    }

    float& operator[] (int index) { return p[(size_t) index]; }

    /** Processes in blocks like testsig::runEngine, but with the rig's host, whose song position
        moves on with the blocks while it plays; after each block `each` sees the samples done so
        far. */
    Stereo run (const Stereo& in, int block = 512, const std::function<void (size_t)>& each = {},
                const Stereo* side = nullptr)
    {
        Stereo out = in;
        for (size_t off = 0; off < in.size(); off += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, in.size() - off);
            float* chans[2] = { out.l.data() + off, out.r.data() + off };
            juce::AudioBuffer<float> b (chans, 2, n);
            if (side != nullptr)
                eng->setSidechain (side->l.data() + off, side->r.data() + off);
            eng->process (b, p.data(), &host);
            if (host.playing && host.hasPosition)
                host.ppq += (double) n / fs * host.bpm / 60.0;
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
    std::unique_ptr<afilter::Engine> eng = std::make_unique<afilter::Engine>();
};

/** The complex amplitude of the component at freq in x[from, to) (a single-bin DFT). */
inline std::complex<double> phasorAt (const std::vector<float>& x, double freq, double fs, size_t from, size_t to)
{
    std::complex<double> s;
    for (size_t t = from; t < to; ++t)
    {
        const double w = 2.0 * pi * freq * (double) t / fs;
        s += (double) x[t] * std::complex<double> (std::cos (w), -std::sin (w));
    }
    return 2.0 * s / (double) (to - from);
}

inline double amplitudeAt (const std::vector<float>& x, double freq, double fs, size_t from, size_t to)
{
    return std::abs (phasorAt (x, freq, fs, from, to));
}

/** The engine's gain in dB for a quiet sine at freq, measured after it has settled. */
inline double gainDb (Rig& rig, double freq, double amplitude = 0.01, double seconds = 0.5)
{
    const int n = (int) (rig.fs * seconds);
    const auto out = rig.run (testsig::sine (freq, rig.fs, n, amplitude));
    const size_t from = (size_t) n / 2;
    return dB (amplitudeAt (out.l, freq, rig.fs, from, (size_t) n) / amplitude);
}

/** The bilinear-transformed analog state-variable response at freq for cutoff fc, damping k
    and the high, band and low weights, one or two sections. */
inline double svfDb (double freq, double fc, double fs, double k, double mh, double mb, double ml, bool two)
{
    const double g = std::tan (pi * fc / fs);
    // s normalised to the cutoff, through the bilinear map with the cutoff prewarped.
    const std::complex<double> z = std::polar (1.0, 2.0 * pi * freq / fs);
    const std::complex<double> s = (z - 1.0) / (z + 1.0) / g;
    const std::complex<double> d = s * s + k * s + 1.0;
    const std::complex<double> low = 1.0 / d, band = s / d, high = s * s / d;
    std::complex<double> h = mh * high + mb * band + ml * low;
    if (two)
        h = h * h;
    return dB (std::abs (h));
}

/** The largest sample-to-sample step of x over [from, to). */
inline double largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t t = std::max<size_t> (from, 1); t < to; ++t)
        m = std::max (m, (double) std::abs (x[t] - x[t - 1]));
    return m;
}

} // namespace aftest
