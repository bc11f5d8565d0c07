// The compressor's cost per model, working on a compressed signal; and per model at the peer
// benchmark's compressor setting, to set the models beside the peers' figures.

#include "Bench.h"
#include "Signals.h"
#include "dynamics/CompEngine.h"
#include "dynamics/CompLayout.h"

#include <string>
#include <vector>

namespace
{
constexpr int seconds = 4;
constexpr double rate = 48000.0;
}

BRELM_BENCH ("comp.model")
{
    const auto signal = testsig::noise ((int) rate * seconds, 0.8f, 21);
    for (int model = 0; model < comp::modelCount; ++model)
        for (int block : { 64, 512 })
        {
            std::vector<float> p = ov::defaultsOf (comp::fullLayout());
            p[comp::modelIndex] = (float) model;
            p[comp::ratioIndex] = 4.0f;
            comp::Engine e;
            e.prepare (rate, block, 2);
            e.update (p.data());
            juce::AudioBuffer<float> b (2, block);
            const double t = bench::medianCpuSeconds ([&] {
                for (size_t off = 0; off + (size_t) block <= signal.size(); off += (size_t) block)
                {
                    b.copyFrom (0, 0, signal.data() + off, block);
                    b.copyFrom (1, 0, signal.data() + off, block);
                    e.process (b, p.data(), nullptr);
                }
                bench::keep (b.getSample (0, 0));
            });
            std::string name = comp::models[model].name;
            for (auto& ch : name)
                ch = ch == '-' ? '_' : (char) std::tolower ((unsigned char) ch);
            bench::print ("comp." + name + "_" + std::to_string (block), t * 1000.0 / seconds, "ms/s");
        }
}

BRELM_BENCH ("comp.peer_setting")
{
    // The peer row's setting (-24 dB, 3:1, 10/120 ms, auto gain) on noise at -18 dBFS RMS.
    const auto signal = testsig::noise ((int) rate * seconds, 0.218f, 22);
    for (int model = 0; model < comp::modelCount; ++model)
        for (int block : { 64, 512 })
        {
            std::vector<float> p = ov::defaultsOf (comp::fullLayout());
            p[comp::modelIndex] = (float) model;
            p[comp::thrIndex] = -24.0f;
            p[comp::ratioIndex] = 3.0f;
            p[comp::attIndex] = 10.0f;
            p[comp::relIndex] = 120.0f;
            p[comp::autoGainIndex] = 1.0f;
            comp::Engine e;
            e.prepare (rate, block, 2);
            e.update (p.data());
            juce::AudioBuffer<float> b (2, block);
            const double t = bench::medianCpuSeconds ([&] {
                for (size_t off = 0; off + (size_t) block <= signal.size(); off += (size_t) block)
                {
                    b.copyFrom (0, 0, signal.data() + off, block);
                    b.copyFrom (1, 0, signal.data() + off, block);
                    e.process (b, p.data(), nullptr);
                }
                bench::keep (b.getSample (0, 0));
            });
            std::string name = comp::models[model].name;
            for (auto& ch : name)
                ch = ch == '-' ? '_' : (char) std::tolower ((unsigned char) ch);
            bench::print ("comp.peer_setting." + name + "_" + std::to_string (block), t * 1000.0 / seconds, "ms/s");
        }
}
