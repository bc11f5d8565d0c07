#pragma once

#include "OvEngine.h"
#include "Subject.h"

#include <map>
#include <memory>
#include <vector>

namespace peers
{

/** One of our module engines, made by its registry factory and driven with the registry row's
    parameters: the row's defaults with some values set by id. */
class ModuleSubject : public Subject
{
public:
    ModuleSubject (std::string moduleId, std::map<std::string, float> settings);

    bool prepare (double sampleRate, int block) override;
    void process (juce::AudioBuffer<float>& stereo) override;
    std::string why() const override { return problem; }

private:
    std::string id;
    std::map<std::string, float> values;
    std::unique_ptr<ov::Engine> engine;
    std::vector<float> params;
    ov::HostInfo host;
    std::string problem;
};

} // namespace peers
