#pragma once

// Small signal helpers shared by the tests: generators and measurements.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace testsig
{

inline std::vector<float> sine (double freq, double sampleRate, int n, double amplitude = 1.0, double phase = 0.0)
{
    std::vector<float> out ((size_t) n);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * freq * i / sampleRate + phase));
    return out;
}

// The generator is seeded afresh on each call, so equal arguments give equal samples and a test
// can rebuild its input.
inline std::vector<float> noise (int n, float amplitude = 0.5f, unsigned seed = 1)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> out ((size_t) n);
    for (auto& x : out)
        x = dist (rng);
    return out;
}

/** Kellet's filter, -3 dB per octave: one white sample in, one pink sample out. */
struct PinkFilter
{
    double b[7] {};

    double operator() (double x)
    {
        b[0] = 0.99886 * b[0] + x * 0.0555179;
        b[1] = 0.99332 * b[1] + x * 0.0750759;
        b[2] = 0.96900 * b[2] + x * 0.1538520;
        b[3] = 0.86650 * b[3] + x * 0.3104856;
        b[4] = 0.55000 * b[4] + x * 0.5329522;
        b[5] = -0.7616 * b[5] - x * 0.0168980;
        const double y = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + x * 0.5362;
        b[6] = x * 0.115926;
        return y;
    }
};

/** Pink noise (white noise through a -3 dB per octave filter), scaled to the given peak. */
inline std::vector<float> pink (int n, float peak, unsigned seed)
{
    const auto w = noise (n, 1.0f, seed);
    std::vector<float> out ((size_t) n);
    PinkFilter filter;
    float top = 0.0f;
    for (size_t i = 0; i < out.size(); ++i)
    {
        out[i] = (float) filter (w[i]);
        top = std::max (top, std::abs (out[i]));
    }
    for (auto& v : out)
        v *= peak / top;
    return out;
}

inline double rms (const float* x, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    return n > 0 ? std::sqrt (s / n) : 0.0;
}

/** The largest sample-to-sample step of x[from..to): a click shows as a step larger than the
    signal's own. */
inline float largestStep (const std::vector<float>& x, size_t from = 0, size_t to = (size_t) -1)
{
    float top = 0.0f;
    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
        top = std::max (top, std::abs (x[i] - x[i - 1]));
    return top;
}

// The floor keeps silence finite: a gain of 0 reads as 20 * log10 (1e-30) = -600 dB, not minus
// infinity.
inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1e-30)); }

/** Counts samples that are NaN, infinite or subnormal. */
inline int badSamples (const juce::AudioBuffer<float>& b)
{
    int bad = 0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto x = b.getSample (ch, i);
            if (! std::isfinite (x) || (x != 0.0f && std::fpclassify (x) == FP_SUBNORMAL))
                ++bad;
        }
    return bad;
}

} // namespace testsig
