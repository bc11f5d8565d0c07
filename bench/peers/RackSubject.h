#pragma once

#include "BrelmEngine.h"
#include "Subject.h"

#include <memory>
#include <vector>

namespace peers
{

/** The rack engine with a chain of modules, every parameter at the product's default. */
class RackSubject : public Subject
{
public:
    explicit RackSubject (juce::StringArray chainIds);

    bool prepare (double sampleRate, int block) override;
    void process (juce::AudioBuffer<float>& stereo) override;
    std::string why() const override { return problem; }

private:
    juce::StringArray chain;
    std::unique_ptr<brm::Engine> rack;
    std::vector<float> params;
    ov::HostInfo host;
    std::string problem;
};

} // namespace peers
