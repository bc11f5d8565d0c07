// The compressor's cost per model, working on a compressed signal; and per model at the peer
// benchmark's compressor setting, to set the models beside the peers' figures.

#include "Bench.h"
#include "Signals.h"
#include "dynamics/CompEngine.h"
#include "dynamics/CompLayout.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int seconds = 4;
constexpr double rate = 48000.0;

/** Every model at 64- and 512-sample blocks on the signal (both channels), the parameters set by
    `set` on the defaults; printed as prefix + model + "_" + block in ms per second of audio. */
void timeModels (const std::string& prefix, const std::vector<float>& signal, const std::function<void (std::vector<float>&)>& set)
{
    for (int model = 0; model < comp::modelCount; ++model)
        for (int block : { 64, 512 })
        {
            std::vector<float> p = ov::defaultsOf (comp::fullLayout());
            p[comp::modelIndex] = (float) model;
            set (p);
            comp::Engine e;
            e.prepare (rate, block, 2);
            e.update (p.data());
            juce::AudioBuffer<float> b (2, block);
            const double t = bench::medianOverBlocks ((int) signal.size(), block, [&] (int at) {
                b.copyFrom (0, 0, signal.data() + at, block);
                b.copyFrom (1, 0, signal.data() + at, block);
                e.process (b, p.data(), nullptr);
                return (double) b.getSample (0, 0);
            });
            std::string name = comp::models[model].name;
            for (auto& ch : name)
                ch = ch == '-' ? '_' : (char) std::tolower ((unsigned char) ch);
            bench::print (prefix + name + "_" + std::to_string (block), t * 1000.0 / seconds, "ms/s");
        }
}
} // namespace

BRELM_BENCH ("comp.model")
{
    timeModels ("comp.", testsig::noise ((int) rate * seconds, 0.8f, 21), [] (std::vector<float>& p) { p[comp::ratioIndex] = 4.0f; });
}

BRELM_BENCH ("comp.peer_setting")
{
    // The peer row's setting (-24 dB, 3:1, 10/120 ms, auto gain) on noise at -18 dBFS RMS.
    timeModels ("comp.peer_setting.", testsig::noise ((int) rate * seconds, 0.218f, 22), [] (std::vector<float>& p) {
        p[comp::thrIndex] = -24.0f;
        p[comp::ratioIndex] = 3.0f;
        p[comp::attIndex] = 10.0f;
        p[comp::relIndex] = 120.0f;
        p[comp::autoGainIndex] = 1.0f;
    });
}
