// Cost of the effects board in ms of CPU per second of stereo 48 kHz audio, on noise: at its
// defaults (the chorus alone), with the six modulated effects on, and with all seven.

#include "Bench.h"
#include "../../tests/unit/fxboard/FxboardRig.h"

#include <initializer_list>

namespace
{

constexpr double rate = 48000.0;
constexpr int seconds = 4;

void costOf (const char* name, int block, std::initializer_list<int> switches = {})
{
    const int n = (int) rate * seconds;
    const fxtest::Stereo in { testsig::noise (n, 0.5f, 5), testsig::noise (n, 0.4f, 6) };
    fxtest::Rig rig (rate);
    rig.p = ov::defaultsOf (fxboard::fullLayout());
    for (int on : switches)
        rig.p[(size_t) on] = 1.0f;
    const double t = bench::medianCpuSeconds ([&] { bench::keep (rig.run (in, block).l[1000]); }, 5);
    bench::print (name, t * 1000.0 / seconds, "ms/s");
}

constexpr auto phOn = fxboard::phOnIndex, flOn = fxboard::flOnIndex, vbOn = fxboard::vbOnIndex, trOn = fxboard::trOnIndex,
               roOn = fxboard::roOnIndex, ocOn = fxboard::ocOnIndex;

} // namespace

BRELM_BENCH ("fxboard.defaults_block64") { costOf ("fxboard.defaults_block64", 64); }
BRELM_BENCH ("fxboard.defaults_block512") { costOf ("fxboard.defaults_block512", 512); }
BRELM_BENCH ("fxboard.modulated_block512") { costOf ("fxboard.modulated_block512", 512, { phOn, flOn, vbOn, trOn, roOn }); }
BRELM_BENCH ("fxboard.every_effect_block512")
{
    costOf ("fxboard.every_effect_block512", 512, { phOn, flOn, vbOn, trOn, roOn, ocOn });
}
