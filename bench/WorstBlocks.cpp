// The slowest single block of every module: a host that gives the strip a 64-sample block at
// 192 kHz waits 0.333 ms for it, and a block that takes longer than its share drops out. Each
// module runs on its heaviest settings (below), on 3 s of pink noise; the figure is the worst
// block's thread CPU time as a percentage of the block's duration, the median of three fresh runs.

#include "Bench.h"
#include "BrelmRegistry.h"
#include "peers/PeerSignals.h"

#include <algorithm>
#include <map>
#include <string>

namespace
{
constexpr double rate = 192000.0;
constexpr int block = 64;
constexpr double seconds = 3.0;

/** Lite values that keep every part of each module working hardest (the rest at defaults). */
const std::map<std::string, std::map<std::string, float>>& heaviest()
{
    static const std::map<std::string, std::map<std::string, float>> settings {
        { "gate", { { "threshold", -30.0f }, { "range", 80.0f }, { "release", 5.0f } } },
        { "denoise", { { "reduction", 40.0f }, { "threshold", 18.0f } } },
        { "eq", { { "lcon", 1.0f }, { "lcslope", 1.0f }, { "lsgain", 15.0f }, { "lmgain", -15.0f }, { "lmq", 8.0f },
                  { "hmgain", 15.0f }, { "hmq", 8.0f }, { "hsgain", -15.0f }, { "hcon", 1.0f } } },
        { "comp", { { "thr", -60.0f }, { "ratio", 20.0f }, { "att", 0.05f }, { "rel", 10.0f } } },
        { "deess", { { "thr", -60.0f }, { "range", 24.0f } } },
        { "sat", { { "drive", 36.0f }, { "tone", 100.0f }, { "mix", 50.0f } } },
        { "tape", { { "input", 24.0f }, { "sat", 100.0f }, { "age", 400.0f } } },
        { "afilter", { { "res", 100.0f }, { "depth", 5.0f }, { "div", 7.0f }, { "mix", 50.0f } } },
        { "fxboard", { { "chOn", 1.0f }, { "chMix", 50.0f }, { "phOn", 1.0f }, { "phMix", 50.0f }, { "trOn", 1.0f }, { "trDepth", 100.0f } } },
        { "delay", { { "div", 0.0f }, { "feedback", 110.0f }, { "highcut", 20000.0f }, { "mix", 100.0f } } },
        { "verb", { { "decay", 20.0f }, { "size", 100.0f }, { "damping", 0.0f }, { "mix", 100.0f } } },
        { "limit", { { "gain", 24.0f }, { "ceiling", -12.0f } } },
    };
    return settings;
}

/** The worst block of one fresh run, in seconds of thread CPU time. */
double worstBlock (const brm::ModuleSpec& row, const std::vector<float>& params, const juce::AudioBuffer<float>& noise)
{
    auto engine = row.factory();
    engine->prepare (rate, block, 2);
    engine->update (params.data());
    ov::HostInfo host;
    juce::AudioBuffer<float> work (2, block);
    double worst = 0.0;
    for (int off = 0; off + block <= noise.getNumSamples(); off += block)
    {
        work.copyFrom (0, 0, noise, 0, off, block);
        work.copyFrom (1, 0, noise, 1, off, block);
        const double t0 = bench::threadCpuSeconds();
        engine->process (work, params.data(), &host);
        worst = std::max (worst, bench::threadCpuSeconds() - t0);
    }
    bench::keep (work.getSample (0, 0));
    return worst;
}

void measure (const std::string& id)
{
    juce::ScopedNoDenormals noDenormals;
    static const auto noise = peers::pinkNoise (rate, seconds, -18.0, 7);
    for (const auto& row : brm::moduleRegistry())
    {
        if (id != row.id || ! row.factory)
            continue;
        const auto it = heaviest().find (id);
        std::vector<float> params;
        for (const auto& spec : row.params)
        {
            float v = spec.def;
            if (it != heaviest().end())
                if (const auto s = it->second.find (spec.id.toStdString()); s != it->second.end())
                    v = s->second;
            params.push_back (spec.sanitise (v));
        }
        double runs[3];
        for (double& r : runs)
            r = worstBlock (row, params, noise);
        std::sort (std::begin (runs), std::end (runs));
        bench::print (id + ".worst_block_192k_64", runs[1] / (block / rate) * 100.0, "% of budget");
    }
}
} // namespace

namespace bench
{
void registerWorstBlocks()
{
    for (const auto& row : brm::moduleRegistry())
    {
        const std::string id = row.id;
        registry().push_back ({ id + ".worst_block_192k_64", [id] { measure (id); } });
    }
}
} // namespace bench
