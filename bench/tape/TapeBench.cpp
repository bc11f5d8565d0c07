// Cost of the tape machine at its defaults in ms of CPU per second of stereo 48 kHz audio, on
// a chord with noise at about the tape's reference level.

#include "Bench.h"
#include "../../tests/unit/tape/TapeRig.h"

#include <random>

namespace
{

constexpr double rate = 48000.0;
constexpr int seconds = 4;

tapetest::Stereo programme()
{
    const int n = (int) rate * seconds;
    tapetest::Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    std::mt19937 rng (3);
    std::normal_distribution<double> g (0.0, 0.02);
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        const double chord = 0.08 * (std::sin (2.0 * tapetest::pi * 110.0 * t) + std::sin (2.0 * tapetest::pi * 330.0 * t)
                                     + std::sin (2.0 * tapetest::pi * 1320.0 * t));
        s.l[(size_t) i] = (float) (chord + g (rng));
        s.r[(size_t) i] = (float) (0.9 * chord + g (rng));
    }
    return s;
}

void costOf (const char* name, int block)
{
    const auto in = programme();
    tapetest::Rig rig (rate, false);
    const double t = bench::medianCpuSeconds ([&] { bench::keep (rig.run (in, block).l[1000]); }, 5);
    bench::print (name, t * 1000.0 / seconds, "ms/s");
}

} // namespace

BRELM_BENCH ("tape.defaults_block64") { costOf ("tape.defaults_block64", 64); }
BRELM_BENCH ("tape.defaults_block512") { costOf ("tape.defaults_block512", 512); }
