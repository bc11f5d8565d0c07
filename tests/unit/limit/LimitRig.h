#pragma once

// Shared by the limiter tests: a rig that drives the full engine block by block, the
// torture signals, and an independent 16x windowed-sinc true-peak reference.

#include "dynamics/LimitEngine.h"
#include "dynamics/LimitLayout.h"
#include "StereoRun.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace limtest
{

constexpr double pi = 3.14159265358979323846;

using testsig::Stereo;
using testsig::both;
using testsig::dB;
using testsig::fromDb;

inline std::vector<float> fullDefaults()
{
    std::vector<float> p = ov::defaultsOf (limit::fullLayout());
    return p;
}

/** The full limiter engine at one sample rate, fed with chosen parameter values. */
struct Rig
{
    explicit Rig (double rate = 48000.0, std::vector<float> values = fullDefaults())
        : fs (rate), p (std::move (values))
    {
        eng.prepare (fs, 512, 2);
        eng.update (p.data());
    }

    Stereo run (const Stereo& in, int block = 512) { return testsig::runEngine (eng, p.data(), in, block); }

    Stereo silence (int n) { return run ({ std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) }); }

    juce::var report() { return testsig::reportOf (eng); }

    double fs;
    std::vector<float> p;
    limit::Engine eng;
};


inline float peakOf (const Stereo& s, size_t from = 0)
{
    float m = 0.0f;
    for (size_t i = from; i < s.size(); ++i)
        m = std::max ({ m, std::abs (s.l[i]), std::abs (s.r[i]) });
    return m;
}

/** True peak by 16x interpolation with a Kaiser-windowed sinc of 128 taps per phase (cut-off at
    half the sample rate). Independent of the limiter's own measure. */
class TruePeak16
{
public:
    static constexpr int R = 16, HW = 64;

    TruePeak16() : h ((size_t) (R * 2 * HW))
    {
        const auto i0 = [] (double x) {
            double s = 1.0, t = 1.0;
            for (int k = 1; k < 50; ++k) { t *= (x / (2.0 * k)) * (x / (2.0 * k)); s += t; }
            return s;
        };
        const double beta = 10.0;
        for (int k = 0; k < R; ++k)
        {
            const double f = (double) k / R;
            for (int m = -HW + 1; m <= HW; ++m)
            {
                const double tau = f - m;
                const double sinc = std::abs (tau) < 1e-12 ? 1.0 : std::sin (pi * tau) / (pi * tau);
                const double r = tau / (HW + 1);
                const double win = i0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0 (beta);
                h[(size_t) (k * 2 * HW + (m + HW - 1))] = sinc * win;
            }
        }
    }

    /** The largest magnitude of the interpolated wave of x, away from its two ends (where
        the cut-off signal would ring against the zeros around it). */
    double of (const std::vector<float>& x) const
    {
        const int n = (int) x.size();
        if (n <= 2 * HW)
            return 0.0;
        std::vector<double> pad ((size_t) (n + 2 * HW), 0.0);
        for (int i = 0; i < n; ++i)
            pad[(size_t) (i + HW)] = x[(size_t) i];
        double best = 0.0;
        for (int i = HW; i < n - HW; ++i)
        {
            const double* s = pad.data() + i + 1; // s[m + HW - 1] = x[i + m]
            best = std::max (best, std::abs ((double) x[(size_t) i]));
            for (int k = 1; k < R; ++k)
            {
                const double* t = h.data() + k * 2 * HW;
                double y = 0.0;
                for (int j = 0; j < 2 * HW; ++j)
                    y += t[j] * s[j];
                best = std::max (best, std::abs (y));
            }
        }
        return best;
    }

    double of (const Stereo& s) const { return std::max (of (s.l), of (s.r)); }

private:
    std::vector<double> h;
};

/** The torture set at sample rate fs, each signal `seconds` long. */
struct Torture
{
    const char* name;
    Stereo signal;
};

inline std::vector<Torture> tortureSet (double fs, double seconds)
{
    const int n = (int) (fs * seconds);
    std::vector<Torture> set;
    std::mt19937 rng (7);

    {   // full-scale square waves, different in each channel
        Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        for (int i = 0; i < n; ++i)
        {
            s.l[(size_t) i] = std::fmod (i * 997.0 / fs, 1.0) < 0.5 ? 1.0f : -1.0f;
            s.r[(size_t) i] = std::fmod (i * 5512.5 / fs, 1.0) < 0.5 ? 1.0f : -1.0f;
        }
        set.push_back ({ "square", s });
    }
    {   // clipped drums: a kick and a snare every 250 ms, driven hard into a clip at full scale
        std::normal_distribution<double> g (0.0, 1.0);
        Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        double ph = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double tt = std::fmod ((double) i / fs, 0.25);
            const double f = 50.0 + 120.0 * std::exp (-tt * 30.0);
            ph += 2.0 * pi * f / fs;
            const double kick = std::sin (ph) * std::exp (-tt * 8.0);
            const double ts = std::fmod ((double) i / fs + 0.125, 0.25);
            const double snare = g (rng) * std::exp (-ts * 25.0) * 0.7;
            s.l[(size_t) i] = (float) std::clamp (4.0 * (kick + snare), -1.0, 1.0);
            s.r[(size_t) i] = (float) std::clamp (4.0 * (kick + 0.6 * snare), -1.0, 1.0);
        }
        set.push_back ({ "drums", s });
    }
    {   // inter-sample-peak bursts: samples at full scale, the wave 3 dB and more above them
        Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        for (int i = 0; i < n; ++i)
        {
            const double tt = std::fmod ((double) i / fs, 0.1);
            const bool on = tt < 0.02;
            const bool nearTop = std::fmod ((double) i / fs, 0.2) >= 0.1;
            double v = 0.0;
            if (on && ! nearTop)
                v = std::sqrt (2.0) * std::sin (pi / 2.0 * i + pi / 4.0);
            else if (on)
                v = 0.99 * std::sin (2.0 * pi * 0.4583 * i + 0.3) / 0.9;
            s.l[(size_t) i] = (float) std::clamp (v, -1.0, 1.0);
            s.r[(size_t) i] = (float) std::clamp (-v, -1.0, 1.0);
        }
        set.push_back ({ "isp bursts", s });
    }
    {   // DC steps between silence and both full-scale signs
        Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        const float levels[4] = { 0.0f, 1.0f, -1.0f, 0.5f };
        for (int i = 0; i < n; ++i)
        {
            const int k = (int) ((double) i / fs / 0.05);
            s.l[(size_t) i] = levels[k & 3];
            s.r[(size_t) i] = levels[(k + 1) & 3];
        }
        set.push_back ({ "dc steps", s });
    }
    {   // white noise peaking at +12 dBFS
        std::uniform_real_distribution<float> u (-4.0f, 4.0f);
        Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        for (int i = 0; i < n; ++i)
        {
            s.l[(size_t) i] = u (rng);
            s.r[(size_t) i] = u (rng);
        }
        set.push_back ({ "noise +12 dB", s });
    }
    return set;
}

} // namespace limtest
