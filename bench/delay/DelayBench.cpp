// Cost of the delay at its defaults (Tape, 380 ms, FEEDBACK 42 %, the loop's cuts in) in ms of
// CPU per second of stereo 48 kHz audio, on decaying noise hits that keep its repeats busy.

#include "Bench.h"
#include "../../tests/unit/delay/DelayRig.h"

#include <random>

namespace
{

constexpr double rate = 48000.0;
constexpr int seconds = 4;

/** A decaying noise hit every 250 ms, a little different in each channel. */
delaytest::Stereo hits()
{
    const int n = (int) rate * seconds;
    delaytest::Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    std::mt19937 rng (5);
    std::normal_distribution<double> g (0.0, 1.0);
    for (int i = 0; i < n; ++i)
    {
        const double t = std::fmod ((double) i / rate, 0.25);
        const double env = 0.3 * std::exp (-t * 30.0);
        s.l[(size_t) i] = (float) (env * g (rng));
        s.r[(size_t) i] = (float) (env * 0.8 * g (rng));
    }
    return s;
}

void costOf (const char* name, int block)
{
    const auto in = hits();
    delaytest::Rig rig (rate);
    const double t = bench::medianCpuSeconds ([&] { bench::keep (rig.run (in, block).l[1000]); }, 5);
    bench::print (name, t * 1000.0 / seconds, "ms/s");
}

} // namespace

BRELM_BENCH ("delay.defaults_block64") { costOf ("delay.defaults_block64", 64); }
BRELM_BENCH ("delay.defaults_block512") { costOf ("delay.defaults_block512", 512); }

namespace
{

/** The block in which a fault restarts the delay, at 96 kHz with 64-sample blocks: its CPU time
    as a share of the block's duration. */
void restartBlock (const char* name)
{
    constexpr double fs = 96000.0;
    constexpr int block = 64;
    delaytest::Rig rig (fs);
    const auto noise = delaytest::both (testsig::noise (block, 0.3f, 5));
    rig.run (noise, block);
    const double t = bench::medianCpuSeconds ([&] {
        rig.eng.reset();
        bench::keep (rig.run (noise, block).l[1]);
    }, 15);
    bench::print (name, 100.0 * t / (block / fs), "% of budget");
}

} // namespace

BRELM_BENCH ("delay.restart_block_96k_64") { restartBlock ("delay.restart_block_96k_64"); }

namespace
{

/** The delay at its defaults on digital silence, once its last repeats have died away (a second
    of hits, then 40 s of silence) and it has fallen asleep: what a quiet track pays for it. */
void silenceCost (const char* name, int block)
{
    const auto in = hits();
    delaytest::Rig rig (rate);
    rig.run (in, block);
    // Silence block by block in place, so that only the delay is timed.
    std::vector<float> l ((size_t) block), r ((size_t) block);
    float* chans[2] = { l.data(), r.data() };
    juce::AudioBuffer<float> buffer (chans, 2, block);
    const auto quiet = [&] (int count) {
        for (int b = 0; b < count; ++b)
        {
            buffer.clear();
            rig.eng.process (buffer, rig.p.data(), &rig.host);
        }
    };
    const int perSecond = (int) rate / block;
    quiet (40 * perSecond);
    const double t = bench::medianCpuSeconds ([&] { quiet (seconds * perSecond); }, 5);
    bench::keep (l[0]);
    bench::print (name, t * 1000.0 / seconds, "ms/s");
}

} // namespace

BRELM_BENCH ("delay.silence_block512") { silenceCost ("delay.silence_block512", 512); }
