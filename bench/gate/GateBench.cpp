// Cost of the gate at its defaults in ms of CPU per second of stereo 48 kHz audio, on hits that
// open it and quiet stretches that close it.

#include "Bench.h"
#include "../../tests/unit/gate/GateRig.h"

#include <random>

namespace
{

constexpr double rate = 48000.0;
constexpr int seconds = 4;

/** A decaying noise hit every 250 ms over a -60 dB floor, a little different in each channel. */
gatetest::Stereo hits()
{
    const int n = (int) rate * seconds;
    gatetest::Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    std::mt19937 rng (5);
    std::normal_distribution<double> g (0.0, 1.0);
    for (int i = 0; i < n; ++i)
    {
        const double t = std::fmod ((double) i / rate, 0.25);
        const double env = 0.5 * std::exp (-t * 30.0) + 0.001;
        s.l[(size_t) i] = (float) (env * g (rng));
        s.r[(size_t) i] = (float) (env * 0.8 * g (rng));
    }
    return s;
}

void costOf (const char* name, int block)
{
    const auto in = hits();
    gatetest::Rig rig (rate);
    const double t = bench::medianCpuSeconds ([&] { bench::keep (rig.run (in, nullptr, block).l[1000]); }, 5);
    bench::print (name, t * 1000.0 / seconds, "ms/s");
}

} // namespace

BRELM_BENCH ("gate.defaults_block64") { costOf ("gate.defaults_block64", 64); }
BRELM_BENCH ("gate.defaults_block512") { costOf ("gate.defaults_block512", 512); }
