#pragma once

// The denoiser's full engine driven in blocks at a chosen rate, the signals its tests feed it and
// the spectral measures they read the output with.

#include "dsp/OvFft.h"
#include "space/DenoiseEngine.h"
#include "space/DenoiseLayout.h"
#include "space/DenoiseProfile.h"
#include "StereoRun.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace denoisetest
{

constexpr double pi = 3.14159265358979323846;

using testsig::Stereo;

inline double dB (double power) { return 10.0 * std::log10 (std::max (power, 1e-300)); }

/** Gaussian white noise at this RMS, a different stream in each channel. */
inline Stereo white (int n, double rms, unsigned seed = 3)
{
    std::mt19937 rng (seed);
    std::normal_distribution<double> g (0.0, rms);
    Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        s.l[(size_t) i] = (float) g (rng);
        s.r[(size_t) i] = (float) g (rng);
    }
    return s;
}

/** Pink noise (-3 dB per octave) of about this RMS, from white noise through a three-pole
    weighting, a different stream in each channel. */
inline Stereo pink (int n, double rms, unsigned seed = 4)
{
    Stereo s = white (n, 1.0, seed);
    for (auto* ch : { &s.l, &s.r })
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, sum = 0.0;
        for (auto& x : *ch)
        {
            const double w = x;
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            x = (float) (b0 + b1 + b2 + w * 0.1848);
            sum += (double) x * x;
        }
        const double k = rms / std::sqrt (sum / (double) ch->size());
        for (auto& x : *ch)
            x = (float) (x * k);
    }
    return s;
}

/** A sine of this amplitude added to both channels. */
inline Stereo plusTone (Stereo s, double freq, double amplitude, double fs = 48000.0)
{
    for (size_t t = 0; t < s.size(); ++t)
    {
        const float v = (float) (amplitude * std::sin (2.0 * pi * freq * (double) t / fs));
        s.l[t] += v;
        s.r[t] += v;
    }
    return s;
}

inline Stereo scaled (Stereo s, double k)
{
    for (auto* ch : { &s.l, &s.r })
        for (auto& x : *ch)
            x = (float) (x * k);
    return s;
}

inline Stereo join (std::initializer_list<Stereo> parts)
{
    Stereo out;
    for (const auto& p : parts)
        out.append (p);
    return out;
}

/** The mean power spectrum of x[from, to) in Hann-windowed frames of 4096 with half overlap,
    per bin, scaled so that a bin's value is the power per bin of white noise. */
inline std::vector<double> spectrum (const std::vector<float>& x, size_t from, size_t to)
{
    constexpr int n = 4096;
    ov::Fft fft (n);
    std::vector<double> re (n), im (n), acc (n / 2 + 1, 0.0);
    int frames = 0;
    double wsum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * i / n);
        wsum += w * w;
    }
    for (size_t at = from; at + n <= to; at += n / 2, ++frames)
    {
        for (int i = 0; i < n; ++i)
        {
            re[(size_t) i] = x[at + (size_t) i] * (0.5 - 0.5 * std::cos (2.0 * pi * i / n));
            im[(size_t) i] = 0.0;
        }
        fft.transform (re.data(), im.data(), false);
        for (int k = 0; k <= n / 2; ++k)
            acc[(size_t) k] += (re[(size_t) k] * re[(size_t) k] + im[(size_t) k] * im[(size_t) k]) / wsum;
    }
    for (auto& v : acc)
        v /= std::max (frames, 1);
    return acc;
}

/** The mean of a spectrum over [f0, f1) Hz, leaving out `gap` Hz around `skip` (when given). */
inline double bandPower (const std::vector<double>& bins, double fs, double f0, double f1, double skip = -1.0,
                         double gap = 200.0)
{
    const double binHz = fs / (2.0 * (double) (bins.size() - 1));
    double s = 0.0;
    int c = 0;
    for (size_t k = 0; k < bins.size(); ++k)
    {
        const double f = (double) k * binHz;
        if (f < f0 || f >= f1 || (skip > 0.0 && std::abs (f - skip) < gap))
            continue;
        s += bins[k];
        ++c;
    }
    return c > 0 ? s / c : 0.0;
}

/** The amplitude of the component at freq in x[from, to) (a single-bin DFT). */
inline double amplitudeAt (const std::vector<float>& x, double freq, double fs, size_t from, size_t to)
{
    double re = 0.0, im = 0.0;
    for (size_t t = from; t < to; ++t)
    {
        const double w = 2.0 * pi * freq * (double) t / fs;
        re += x[t] * std::cos (w);
        im += x[t] * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) (to - from);
}

inline double power (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t t = from; t < to; ++t)
        s += (double) x[t] * x[t];
    return s / (double) std::max<size_t> (to - from, 1);
}

/** A full denoiser at its defaults but with the values given. */
struct Rig
{
    explicit Rig (double rate = 48000.0, bool spread = true)
        : fs (rate), p (ov::defaultsOf (denoise::fullLayout())), eng (spread)
    {
        eng.prepare (fs, 512, 2);
    }

    float& operator[] (int index) { return p[(size_t) index]; }

    Stereo run (const Stereo& in, int block = 512)
    {
        eng.update (p.data());
        return testsig::runEngine (eng, p.data(), in, block);
    }

    juce::var report() { return testsig::reportOf (eng); }

    void send (const juce::var& msg) { eng.message (msg); }

    void set (const char* key, bool on)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("type", "set");
        o->setProperty ("k", key);
        o->setProperty ("v", on);
        send (juce::var (o));
    }

    /** The report's "post" objects of this type (there is one kind). */
    std::vector<juce::var> posts()
    {
        std::vector<juce::var> out;
        const auto r = report();
        if (const auto* a = r["post"].getArray())
            for (const auto& v : *a)
                out.push_back (v);
        return out;
    }

    double fs;
    std::vector<float> p;
    denoise::Engine eng;
};

/** A message of this type with the given properties. */
inline juce::var message (const char* type, std::initializer_list<std::pair<const char*, juce::var>> props = {})
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("type", type);
    for (const auto& [k, v] : props)
        o->setProperty (k, v);
    return juce::var (o);
}

/** A profile text at rate fs whose levels are given by level (i). */
template <typename Level>
juce::String profileText (double fs, Level&& level)
{
    std::vector<float> levels ((size_t) denoise::profilePoints);
    for (int i = 0; i < denoise::profilePoints; ++i)
        levels[(size_t) i] = (float) level (i);
    return denoise::writeProfile (fs, levels.data());
}

} // namespace denoisetest
