// The reverb's cost in ms of CPU per second of stereo audio, awake (playing) and asleep (after
// its tail has died away), at 64- and 512-sample blocks.

#include "Bench.h"
#include "Signals.h"
#include "space/VerbEngine.h"
#include "space/VerbLayout.h"

#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int seconds = 2;

std::vector<float> fullDefaults()
{
    std::vector<float> p = ov::defaultsOf (verb::fullLayout());
    return p;
}

double msPerSecond (int flavour, int block, bool asleep)
{
    verb::Engine engine;
    engine.prepare (rate, block, 2);
    auto p = fullDefaults();
    p[verb::flavourIndex] = (float) flavour;
    p[verb::decayIndex] = 0.3f;
    engine.update (p.data());
    const int n = (int) rate * seconds;
    const auto in = asleep ? std::vector<float> ((size_t) n, 0.0f) : testsig::noise (n, 0.3f, 11);
    juce::AudioBuffer<float> b (2, block);
    ov::HostInfo h;
    auto pass = [&] {
        for (int off = 0; off + block <= n; off += block)
        {
            b.copyFrom (0, 0, in.data() + off, block);
            b.copyFrom (1, 0, in.data() + off, block);
            engine.process (b, p.data(), &h);
        }
        bench::keep (b.getSample (0, 0));
    };
    if (asleep)
        pass(); // two seconds of silence put it to sleep
    return bench::medianCpuSeconds (pass, 3) * 1000.0 / seconds;
}
} // namespace

BRELM_BENCH ("verb")
{
    const char* names[] = { "room", "hall", "chamber", "ambience", "plate" };
    for (int block : { 64, 512 })
    {
        for (int flavour = 0; flavour < 5; ++flavour)
            bench::print (std::string ("verb.") + names[flavour] + ".awake.block" + std::to_string (block),
                          msPerSecond (flavour, block, false), "ms/s");
        bench::print ("verb.hall.asleep.block" + std::to_string (block), msPerSecond (1, block, true), "ms/s");
    }
}
