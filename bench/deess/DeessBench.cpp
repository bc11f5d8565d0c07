// The de-esser's cost in ms of CPU per second of stereo 48 kHz audio on a voice-like signal (a
// vowel with sibilant noise bursts, so the reduction keeps moving), at 64- and 512-sample blocks.

#include "Bench.h"
#include "Signals.h"
#include "dynamics/DeessEngine.h"
#include "dynamics/DeessLayout.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int seconds = 2;

/** A 220 Hz vowel with its harmonics, and every 250 ms a 60 ms burst of noise above 4 kHz. */
std::vector<float> voice()
{
    const int n = (int) rate * seconds;
    auto hiss = testsig::noise (n, 0.5f, 21);
    std::vector<float> x ((size_t) n);
    double hp = 0.0, prev = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // A one-pole high-pass takes the noise's low half away.
        hp = 0.55 * (hp + hiss[(size_t) i] - prev);
        prev = hiss[(size_t) i];
        double v = 0.0;
        for (int k = 1; k <= 6; ++k)
            v += 0.25 / k * std::sin (2.0 * 3.14159265358979323846 * 220.0 * k * i / rate);
        const bool burst = (i % 12000) < 2880;
        x[(size_t) i] = (float) (v + (burst ? hp : 0.0));
    }
    return x;
}

double msPerSecond (int block)
{
    deess::Engine engine;
    engine.prepare (rate, block, 2);
    auto p = ov::defaultsOf (deess::fullLayout());
    engine.update (p.data());
    const auto in = voice();
    const int n = (int) in.size();
    juce::AudioBuffer<float> b (2, block);
    ov::HostInfo h;
    auto pass = [&] {
        for (int off = 0; off + block <= n; off += block)
        {
            b.copyFrom (0, 0, in.data() + off, block);
            b.copyFrom (1, 0, in.data() + off, block);
            engine.process (b, p.data(), &h);
        }
        bench::keep (b.getSample (0, 0));
    };
    return bench::medianCpuSeconds (pass, 5) * 1000.0 / seconds;
}
} // namespace

BRELM_BENCH ("deess")
{
    for (int block : { 64, 512 })
        bench::print ("deess.defaults_block" + std::to_string (block), msPerSecond (block), "ms/s");
}
