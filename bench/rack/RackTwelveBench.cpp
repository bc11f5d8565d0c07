// Every module of the registry in one chain through the rack engine, at the product's defaults,
// on pink noise: what a strip with all twelve costs per second of audio, at small and large blocks.

#include "Bench.h"
#include "BrelmEngine.h"
#include "OvProductDescriptor.h"
#include "peers/PeerSignals.h"

namespace
{
double msPerSecond (int block)
{
    juce::StringArray all;
    for (const auto& spec : brm::moduleRegistry())
        if (spec.factory)
            all.add (spec.id);
    brm::Engine rack (48000.0, block, 2, all);
    ov::ProductDescriptor d;
    ov::buildProductDescriptor (d);
    std::vector<float> params;
    for (const auto& spec : d.params)
        params.push_back (spec.def);
    rack.prepare (48000.0, block, 2);
    rack.update (params.data());

    const int seconds = 4;
    const auto noise = peers::pinkNoise (48000.0, seconds, -18.0, 1);
    juce::AudioBuffer<float> buffer (2, block);
    const ov::HostInfo host;
    const double cpu = bench::medianCpuSeconds ([&] {
        for (int off = 0; off + block <= noise.getNumSamples(); off += block)
        {
            buffer.copyFrom (0, 0, noise, 0, off, block);
            buffer.copyFrom (1, 0, noise, 1, off, block);
            rack.process (buffer, params.data(), &host);
        }
    }, 3);
    bench::keep (buffer.getSample (0, 0));
    return cpu * 1000.0 / seconds;
}
} // namespace

BRELM_BENCH ("rack.all_twelve")
{
    for (int block : { 64, 512 })
        bench::print ("rack.all_twelve.pink.block" + std::to_string (block), msPerSecond (block), "ms/s");
}
