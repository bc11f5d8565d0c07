// The tape step's own cost, both tracks side by side: CPU nanoseconds and time-stamp-counter
// ticks per move of the field (two moves a step), on an aligned tape fed a hot chord spread
// over the audio band at eight times 48 kHz. Each move waits on the magnetisation the last one left, so this is
// the length of that chain.

#include "Bench.h"
#include "tone/TapeCurve.h"
#include "tone/TapeMachine.h"
#include "tone/TapeMagnet.h"
#include "tone/TapeMagnetPair.h"

#include <x86intrin.h>

#include <cmath>
#include <vector>

namespace
{

constexpr int steps = 384000; // one second at the tape's rate

std::vector<ov::Pair> hotChord()
{
    std::vector<ov::Pair> x ((size_t) steps);
    const double freqs[] = { 110.0, 330.0, 1320.0, 4700.0, 11000.0, 17000.0 };
    const double levels[] = { 0.3, 0.2, 0.2, 0.1, 0.05, 0.03 };
    for (int k = 0; k < steps; ++k)
    {
        const double t = k / 384000.0;
        double l = 0.0, r = 0.0;
        for (int j = 0; j < 6; ++j)
        {
            l += levels[j] * std::sin (2.0 * M_PI * freqs[j] * t);
            r += levels[j] * std::sin (2.0 * M_PI * freqs[j] * t + j);
        }
        x[(size_t) k] = ov::Pair { l, r };
    }
    return x;
}

void stepCost (const char* name, int machine)
{
    const auto in = hotChord();
    const tape::MachineSettings m = tape::settingsOf (1, machine, 0);
    const tape::Curve& curve = tape::curveOf (machine);
    tape::Magnet l, r;
    for (auto* t : { &l, &r })
    {
        tape::setTape (*t, m);
        t->A = m.acal;
        tape::clearTape (*t, &curve);
    }
    std::vector<ov::Pair> v (in);
    std::vector<double> bias ((size_t) steps, m.acal);
    tape::MagnetPair pair;
    pair.load (l, r);
    unsigned long long ticks = 0;
    const double t = bench::medianCpuSeconds ([&] {
        std::copy (in.begin(), in.end(), v.begin());
        const unsigned long long t0 = __rdtsc();
        tape::runTape (pair, curve, v.data(), steps, bias.data(), 0, nullptr);
        ticks = __rdtsc() - t0;
        bench::keep (v[1000][0]);
    }, 7);
    bench::print (std::string (name) + ".ns_per_move", t * 1e9 / (2.0 * steps), "ns");
    bench::print (std::string (name) + ".ticks_per_move", (double) ticks / (2.0 * steps), "ticks");
}

} // namespace

BRELM_BENCH ("tape.step_studio") { stepCost ("tape.step_studio", 0); }
BRELM_BENCH ("tape.step_cassette") { stepCost ("tape.step_cassette", 3); }
