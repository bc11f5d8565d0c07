// The head filter's cost in ms of CPU per second of stereo 48 kHz audio, in 64-sample
// sub-chunks as the tape runs it: the plain build and the one this processor picks.

#include "Bench.h"
#include "tone/TapeHeadFir.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int rate = 48000, sub = 64;

void firCost (const char* name, tape::HeadFirPass pass)
{
    ov::Pair folded[32];
    for (int t = 0; t < 32; ++t)
        folded[t] = ov::Pair {} + std::exp (-0.1 * t) * std::cos (0.4 * t);
    std::vector<ov::Pair> in ((size_t) rate);
    for (int i = 0; i < rate; ++i)
        in[(size_t) i] = ov::Pair { std::sin (0.01 * i), std::cos (0.037 * i) };
    std::vector<double> g ((size_t) sub, 1.0), L ((size_t) sub), R ((size_t) sub);
    ov::Pair line[tape::HeadFirRun::firHistory + sub] {};
    const double t = bench::medianCpuSeconds ([&] {
        double sum = 0.0;
        for (int o = 0; o + sub <= rate; o += sub)
        {
            std::copy (in.begin() + o, in.begin() + o + sub, line + tape::HeadFirRun::firHistory);
            pass (tape::HeadFirRun { folded, line, g.data(), L.data(), R.data() }, sub);
            std::copy (line + sub, line + sub + tape::HeadFirRun::firHistory, line);
            sum += L[7] + R[11];
        }
        bench::keep (sum);
    }, 7);
    bench::print (name, t * 1000.0, "ms/s");
}

} // namespace

BRELM_BENCH ("tape.head_fir_plain") { firCost ("tape.head_fir_plain", tape::headFirAnywhere); }
BRELM_BENCH ("tape.head_fir") { firCost ("tape.head_fir", tape::headFir); }
