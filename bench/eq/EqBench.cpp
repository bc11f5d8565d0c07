// The EQ's cost with every section working, and its analyser's idle tick.

#include "Bench.h"
#include "Signals.h"
#include "tone/EqEngine.h"
#include "tone/EqLayout.h"

#include <string>
#include <vector>

namespace
{
constexpr int seconds = 4;
constexpr double rate = 48000.0;

// Both benchmarks below take their values from here. It starts from the layout's defaults and
// overrides single entries, so a parameter not named here stays at its default.
std::vector<float> allSectionsOn()
{
    std::vector<float> p = ov::defaultsOf (quarl::fullLayout());
    p[quarl::lconIndex] = 1.0f;
    p[quarl::lcslopeIndex] = 1.0f;
    p[quarl::lsgainIndex] = 3.0f;
    p[quarl::lmgainIndex] = -4.0f;
    p[quarl::hmgainIndex] = 5.0f;
    p[quarl::hsgainIndex] = -2.0f;
    p[quarl::hconIndex] = 1.0f;
    p[quarl::hcfreqIndex] = 16000.0f;
    return p;
}

void eqAtBlock (int block, bool moving)
{
    const auto p0 = allSectionsOn();
    const auto signal = testsig::noise ((int) rate * seconds, 0.5f, 11);
    quarl::Engine eq;
    eq.prepare (rate, block, 2);
    juce::AudioBuffer<float> b (2, block);
    const double t = bench::medianCpuSeconds ([&] {
        // A fresh copy for each timed run, so that the sweep's writes never reach p0 or the next
        // run.
        auto p = p0;
        for (size_t off = 0; off + (size_t) block <= signal.size(); off += (size_t) block)
        {
            // The frequency climbs from 200 Hz towards 2200 Hz over each second of signal, then
            // drops back: at off = 24000 it is 200 + 0.5 * 2000 = 1200 Hz.
            if (moving) // a control swept all the time: every coefficient ramps
                p[quarl::lmfreqIndex] = 200.0f + (float) (off % 48000) / 48000.0f * 2000.0f;
            b.copyFrom (0, 0, signal.data() + off, block);
            b.copyFrom (1, 0, signal.data() + off, block);
            eq.process (b, p.data(), nullptr);
        }
        eq.idle (p.data()); // keep the analyser FIFO from filling
        bench::keep (b.getSample (0, 0));
    });
    const std::string name = std::string ("eq.all_sections") + (moving ? "_swept" : "") + "_" + std::to_string (block);
    // t covers four seconds of audio, so 0.02 s of CPU prints as 5 ms/s.
    bench::print (name, t * 1000.0 / seconds, "ms/s");
}
} // namespace

BRELM_BENCH ("eq.all_sections")
{
    for (int block : { 64, 512 })
    {
        eqAtBlock (block, false);
        eqAtBlock (block, true);
    }
}

BRELM_BENCH ("eq.analyser_idle")
{
    // One idle tick every 50 ms with 2400 new samples: the cost per second of audio is 20 ticks.
    quarl::Engine eq;
    eq.prepare (rate, 480, 2);
    const auto p = allSectionsOn();
    const auto signal = testsig::noise (2400, 0.5f, 12);
    juce::AudioBuffer<float> b (2, 2400);
    constexpr int ticks = 200;
    double total = 0.0;
    for (int i = 0; i < ticks; ++i)
    {
        b.copyFrom (0, 0, signal.data(), 2400);
        b.copyFrom (1, 0, signal.data(), 2400);
        eq.process (b, p.data(), nullptr);
        // The clock starts after process, so feeding the analyser stays out of the figure and only
        // idle is counted.
        const double start = bench::threadCpuSeconds();
        eq.idle (p.data());
        total += bench::threadCpuSeconds() - start;
    }
    bench::print ("eq.analyser_idle_tick", total / ticks * 1000.0, "ms/tick");
    // The mean tick scaled to 20 ticks a second: 0.1 ms per tick gives 2 ms/s.
    bench::print ("eq.analyser_idle", total / ticks * 20.0 * 1000.0, "ms/s");
}
