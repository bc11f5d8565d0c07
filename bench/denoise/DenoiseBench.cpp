// Cost of the denoiser at its defaults (Balanced, 2048-sample windows, the floor tracked by
// itself) in ms of CPU per second of stereo 48 kHz audio, on a tone over pink noise; and its
// slowest single block at 192 kHz in 64-sample blocks.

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

namespace
{

/** The slowest single block of 64 samples at 192 kHz (Balanced: 8192-sample windows; Fine: 16384),
    as a share of the block's duration: the median over three passes of each pass's slowest block.
    A learn of the whole first half ends in the middle, so its end is among the blocks timed; so is
    the first block after prepare, where the frame takes up the delay. */
void worstBlock (const char* name, float quality)
{
    constexpr double fs = 192000.0;
    constexpr int block = 64;
    const int n = (int) fs * 3;
    const auto in = denoisetest::plusTone (denoisetest::pink (n, 0.02), 440.0, 0.2, fs);
    std::vector<double> worst;
    for (int pass = 0; pass < 3; ++pass)
    {
        denoisetest::Rig rig (fs);
        rig[denoise::qualityIndex] = quality;
        rig.eng.update (rig.p.data());
        auto out = in;
        double slowest = 0.0;
        for (int off = 0; off + block <= n; off += block)
        {
            if (off == block * 64)
                rig.set ("learn", true);
            if (off == n / 2)
                rig.set ("learn", false);
            float* chans[2] = { out.l.data() + off, out.r.data() + off };
            juce::AudioBuffer<float> b (chans, 2, block);
            ov::HostInfo h;
            const double t0 = bench::threadCpuSeconds();
            rig.eng.process (b, rig.p.data(), &h);
            slowest = std::max (slowest, bench::threadCpuSeconds() - t0);
        }
        bench::keep (out.l[(size_t) n / 2]);
        worst.push_back (slowest);
    }
    std::sort (worst.begin(), worst.end());
    bench::print (name, 100.0 * worst[1] / (block / fs), "% of budget");
}

} // namespace

BRELM_BENCH ("denoise.worst_block_192k_64_learn") { worstBlock ("denoise.worst_block_192k_64_learn", 1.0f); }
BRELM_BENCH ("denoise.worst_block_192k_64_learn_fine") { worstBlock ("denoise.worst_block_192k_64_learn_fine", 2.0f); }
