/*
 * Runs the rack engine as a benchmark subject: prepare builds a new engine and a vector of default
 * values, and process hands that vector to the engine with each block.
 */
#include "RackSubject.h"

#include "OvProductDescriptor.h"

namespace peers
{

RackSubject::RackSubject (juce::StringArray chainIds) : chain (std::move (chainIds)) {}

bool RackSubject::prepare (double sampleRate, int block)
{
    problem.clear();
    rack = std::make_unique<brm::Engine> (sampleRate, block, 2, chain);
    ov::ProductDescriptor d;
    ov::buildProductDescriptor (d);
    // The values go to the engine as a bare array, so their count must equal parameterCount.
    if ((int) d.params.size() != rack->parameterCount())
    {
        problem = "product parameters and rack disagree";
        return false;
    }
    params.clear();
    for (const auto& spec : d.params)
        params.push_back (spec.def);
    rack->prepare (sampleRate, block, 2);
    rack->update (params.data());
    return true;
}

void RackSubject::process (juce::AudioBuffer<float>& stereo)
{
    rack->process (stereo, params.data(), &host);
}

} // namespace peers
