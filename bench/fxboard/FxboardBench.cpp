// Cost of the effects board at its defaults (the chorus alone) in ms of CPU per second of stereo
// 48 kHz audio, on noise.

#include "Bench.h"
#include "../../tests/unit/fxboard/FxboardRig.h"

namespace
{

constexpr double rate = 48000.0;
constexpr int seconds = 4;

void costOf (const char* name, int block)
{
    const int n = (int) rate * seconds;
    const fxtest::Stereo in { testsig::noise (n, 0.5f, 5), testsig::noise (n, 0.4f, 6) };
    fxtest::Rig rig (rate);
    rig.p = ov::defaultsOf (fxboard::fullLayout());
    const double t = bench::medianCpuSeconds ([&] { bench::keep (rig.run (in, block).l[1000]); }, 5);
    bench::print (name, t * 1000.0 / seconds, "ms/s");
}

} // namespace

BRELM_BENCH ("fxboard.defaults_block64") { costOf ("fxboard.defaults_block64", 64); }
BRELM_BENCH ("fxboard.defaults_block512") { costOf ("fxboard.defaults_block512", 512); }

