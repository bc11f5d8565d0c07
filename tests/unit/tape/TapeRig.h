#pragma once

// The tape machine's full engine driven in blocks at a chosen rate, and the measurements its
// tests make on what comes out.

#include "../gate/GateRig.h"
#include "Signals.h"
#include "tone/TapeEngine.h"
#include "tone/TapeLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tapetest
{

using gatetest::amplitudeAt;
using gatetest::dB;
using gatetest::fromDb;
using gatetest::Stereo;

constexpr double pi = 3.14159265358979323846;
constexpr double refPeak = 0.12589254117941673; ///< 0 VU: a sine with this peak

/** A full tape machine at its defaults, with noise, hum and crosstalk off unless a test turns
    them on, so what it measures is the tape alone. */
struct Rig
{
    explicit Rig (double rate = 48000.0, bool quietMachine = true) : fs (rate), p (ov::defaultsOf (tape::fullLayout()))
    {
        if (quietMachine)
        {
            p[tape::noiseIndex] = 0.0f;
            p[tape::xtalkIndex] = -70.0f;
        }
        eng = std::make_unique<tape::Engine>();
        eng->prepare (fs, 512, 2);
    }

    float& operator[] (int index) { return p[(size_t) index]; }

    /** The latency the engine reports for the current values (as a host sees it after prepare). */
    int latency()
    {
        eng->prepare (fs, 512, 2);
        updated = true;
        return eng->update (p.data());
    }

    Stereo run (const Stereo& in, int block = 512)
    {
        if (! updated)
        {
            eng->update (p.data());
            updated = true;
        }
        return testsig::runEngine (*eng, p.data(), in, block);
    }

    Stereo run (const std::vector<float>& mono, int block = 512) { return run (gatetest::both (mono), block); }

    juce::var report() { return testsig::reportOf (*eng); }

    double fs;
    std::vector<float> p;
    std::unique_ptr<tape::Engine> eng;
    bool updated = false;
};

inline std::vector<float> sine (double freq, double fs, int n, double amplitude)
{
    return testsig::sine (freq, fs, n, amplitude);
}

/** RMS in dB of x[from, to). */
inline double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    return dB (testsig::rms (x.data() + from, (int) (to - from)));
}

/** The gain in dB of the component at freq from in[from - lat, to - lat) to out[from, to). */
inline double gainAt (const std::vector<float>& in, const std::vector<float>& out, double freq, double fs, size_t from,
                      size_t to, int lat)
{
    return dB (amplitudeAt (out, freq, fs, from, to) / amplitudeAt (in, freq, fs, from - (size_t) lat, to - (size_t) lat));
}

/** The instantaneous frequency of a steady sine, one value per upward zero crossing, with the
    time of each crossing (linear interpolation between samples). */
struct Crossings
{
    std::vector<double> t, f;
};

inline Crossings crossings (const std::vector<float>& x, double fs, size_t from)
{
    Crossings c;
    double last = -1.0;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = (double) (i - 1) + (double) x[i - 1] / (double) (x[i - 1] - x[i]);
            if (last >= 0.0)
            {
                c.t.push_back (at / fs);
                c.f.push_back (fs / (at - last));
            }
            last = at;
        }
    return c;
}

/** The amplitude (in percent of the mean) of the component at rate of a crossing series. */
inline double modulationAt (const Crossings& c, double rate)
{
    double mean = 0.0;
    for (double f : c.f)
        mean += f;
    mean /= (double) c.f.size();
    // Whole cycles of the modulation only.
    const double span = c.t.back() - c.t.front();
    const double whole = std::floor (span * rate) / rate;
    double re = 0.0, im = 0.0;
    int count = 0;
    for (size_t i = 0; i < c.f.size() && c.t[i] - c.t.front() < whole; ++i)
    {
        const double d = c.f[i] / mean - 1.0;
        re += d * std::cos (2.0 * pi * rate * c.t[i]);
        im += d * std::sin (2.0 * pi * rate * c.t[i]);
        ++count;
    }
    return 200.0 * std::sqrt (re * re + im * im) / count;
}

} // namespace tapetest
