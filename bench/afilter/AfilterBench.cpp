// Cost of the auto filter at its defaults (Clean 24 dB low-pass swept by its LFO) in ms of CPU per
// second of stereo 48 kHz audio, on noise.

#include "Bench.h"
#include "../../tests/unit/afilter/AfilterRig.h"

namespace
{

constexpr double rate = 48000.0;
constexpr int seconds = 4;

void costOf (const char* name, int block)
{
    const int n = (int) rate * seconds;
    const aftest::Stereo in { testsig::noise (n, 0.5f, 5), testsig::noise (n, 0.4f, 6) };
    aftest::Rig rig (rate);
    rig.p = ov::defaultsOf (afilter::fullLayout()); // the rig holds the LFO still; run it as shipped
    const double t = bench::medianCpuSeconds ([&] { bench::keep (rig.run (in, block).l[1000]); }, 5);
    bench::print (name, t * 1000.0 / seconds, "ms/s");
}

} // namespace

BRELM_BENCH ("afilter.defaults_block64") { costOf ("afilter.defaults_block64", 64); }
BRELM_BENCH ("afilter.defaults_block512") { costOf ("afilter.defaults_block512", 512); }
