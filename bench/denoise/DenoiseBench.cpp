// Cost of the denoiser at its defaults (Balanced, 2048-sample windows, the floor tracked by
// itself) in ms of CPU per second of stereo 48 kHz audio, on a tone over pink noise.

#include "Bench.h"
#include "../../tests/unit/denoise/DenoiseRig.h"

namespace
{

constexpr double rate = 48000.0;
constexpr int seconds = 4;

void costOf (const char* name, int block)
{
    const auto in = denoisetest::plusTone (denoisetest::pink ((int) rate * seconds, 0.02), 440.0, 0.2);
    denoisetest::Rig rig (rate);
    const double t = bench::medianCpuSeconds ([&] { bench::keep (rig.run (in, block).l[1000]); }, 5);
    bench::print (name, t * 1000.0 / seconds, "ms/s");
}

} // namespace

BRELM_BENCH ("denoise.defaults_block64") { costOf ("denoise.defaults_block64", 64); }
BRELM_BENCH ("denoise.defaults_block512") { costOf ("denoise.defaults_block512", 512); }
