/*
 * Makes the benchmark's repeatable test audio: pinkNoise filters seeded white noise and scales
 * each channel to the asked level, and withSilences copies a buffer and fades it in and out on a
 * fixed cycle.
 */
#include "PeerSignals.h"

#include <cmath>
#include <random>

namespace peers
{

juce::AudioBuffer<float> pinkNoise (double sampleRate, double seconds, double rmsDb, unsigned seed)
{
    const int n = (int) std::lround (sampleRate * seconds);
    juce::AudioBuffer<float> out (2, n);
    std::mt19937 rng (seed);
    std::normal_distribution<float> white (0.0f, 1.0f);
    // One generator serves both channels in turn, so their noise differs, while the filter state
    // starts from zero for each.
    for (int ch = 0; ch < 2; ++ch)
    {
        // Kellet's refined filter: within 0.05 dB of -3 dB/octave from 10 Hz up.
        float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        auto* x = out.getWritePointer (ch);
        double power = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float w = white (rng);
            b0 = 0.99886f * b0 + w * 0.0555179f;
            b1 = 0.99332f * b1 + w * 0.0750759f;
            b2 = 0.96900f * b2 + w * 0.1538520f;
            b3 = 0.86650f * b3 + w * 0.3104856f;
            b4 = 0.55000f * b4 + w * 0.5329522f;
            b5 = -0.7616f * b5 - w * 0.0168980f;
            x[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f;
            // Stored after x[i] is written, so this term reaches the sum one sample late.
            b6 = w * 0.115926f;
            power += (double) x[i] * x[i];
        }
        // Wanted RMS over measured RMS: -18 dB is 0.126, so a measured 2.0 gives a gain of 0.063.
        const double gain = std::pow (10.0, rmsDb / 20.0) / std::sqrt (power / std::max (n, 1));
        juce::FloatVectorOperations::multiply (x, (float) gain, n);
    }
    return out;
}

juce::AudioBuffer<float> withSilences (const juce::AudioBuffer<float>& source, double sampleRate)
{
    juce::AudioBuffer<float> out (source);
    const int on = (int) (3.0 * sampleRate), period = (int) (5.0 * sampleRate), ramp = (int) (0.01 * sampleRate);
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
    {
        auto* x = out.getWritePointer (ch);
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const int t = i % period;
            float g = 0.0f;
            // The smallest of the three wins: at 48 kHz ramp is 480, so t = 240 gives 0.5, the
            // middle 1, and t = 143760 gives 0.5 again.
            if (t < on)
                g = (float) std::min ({ 1.0, (double) t / ramp, (double) (on - t) / ramp });
            x[i] *= g;
        }
    }
    return out;
}

} // namespace peers
