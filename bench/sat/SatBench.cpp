// The saturator's cost in ms of CPU per second of stereo audio, per flavour and in its worst
// case (a flavour cross-fade at the deepest oversampling), at 64- and 512-sample blocks.

#include "Bench.h"
#include "Signals.h"
#include "tone/SatCurves.h"
#include "tone/SatEngine.h"
#include "tone/SatLayout.h"

#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int seconds = 2;

std::vector<float> fullDefaults()
{
    std::vector<float> p = ov::defaultsOf (sat::fullLayout());
    return p;
}

/** ms of CPU per second of audio for `seconds` of programme in blocks; switchEvery > 0 changes
    the flavour every that many blocks. */
double msPerSecond (int model, float drive, int block, int switchEvery)
{
    sat::Engine engine;
    engine.prepare (rate, block, 2);
    auto p = fullDefaults();
    p[sat::modelIndex] = (float) model;
    p[sat::driveIndex] = drive;
    engine.update (p.data());
    const int n = (int) rate * seconds;
    auto in = testsig::sine (220.0, rate, n, 0.5);
    const auto noise = testsig::noise (n, 0.1f, 5);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] += noise[(size_t) i];
    juce::AudioBuffer<float> b (2, block);
    ov::HostInfo h;
    const double cpu = bench::medianCpuSeconds ([&] {
        int count = 0;
        for (int off = 0; off + block <= n; off += block, ++count)
        {
            if (switchEvery > 0 && count % switchEvery == 0)
                p[sat::modelIndex] = (float) ((count / switchEvery) % 2 == 0 ? sat::modelTape : sat::modelDiode);
            b.copyFrom (0, 0, in.data() + off, block);
            b.copyFrom (1, 0, in.data() + off, block);
            engine.process (b, p.data(), &h);
        }
        bench::keep (b.getSample (0, 0));
    }, 3);
    return cpu * 1000.0 / seconds;
}
} // namespace

BRELM_BENCH ("sat.flavours")
{
    const char* names[] = { "tape", "tube", "iron", "diode", "fold" };
    for (int block : { 64, 512 })
        for (int model = 0; model < 5; ++model)
            for (float drive : { 10.0f, 36.0f })
            {
                const std::string name = std::string ("sat.") + names[model] + ".drive" + std::to_string ((int) drive)
                                         + ".block" + std::to_string (block);
                bench::print (name, msPerSecond (model, drive, block, 0), "ms/s");
            }
}

BRELM_BENCH ("sat.crossfade")
{
    // Both voices at 16x: Tape and Diode at 36 dB, switching as soon as each fade has finished.
    for (int block : { 64, 512 })
    {
        const int every = block == 64 ? 10 : 2;
        bench::print ("sat.crossfade16x.block" + std::to_string (block), msPerSecond (sat::modelTape, 36.0f, block, every),
                      "ms/s");
    }
}
