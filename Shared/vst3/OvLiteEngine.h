#pragma once

#include "OvEngine.h"
#include "OvParam.h"

#include <functional>
#include <memory>
#include <vector>

namespace ov
{

/** One lite control's mapping: writes one or more full parameters from the lite value. */
struct LiteMapper
{
    int liteIndex = 0;
    std::function<void (float lite, float* full)> apply;
};

/** The full defaults of one engine plus the mappings from its lite controls. */
struct LiteMap
{
    explicit LiteMap (const std::vector<ParamSpec>& fullLayout);

    /** Pins a full parameter to a value other than its default; ignored outside the layout. */
    LiteMap& pin (int fullIndex, float value);
    LiteMap& add (int liteIndex, std::function<void (float lite, float* full)> mapper);

    /** Copies the full defaults into full, then runs every mapper in order. */
    void apply (const float* lite, float* full) const;

    std::unique_ptr<Engine> wrap (std::unique_ptr<Engine> fullEngine) const;

    std::vector<float> fullDefaults;
    std::vector<LiteMapper> mappers;
};

/** The standard mapper: the lite value written unchanged into full[fullIndex]. */
std::function<void (float, float*)> setFull (int fullIndex);

/** A copy of the full layout's entry at fullIndex showing another display name. */
ParamSpec liteSpec (const std::vector<ParamSpec>& fullLayout, int fullIndex, const juce::String& name);

/** Drives one full engine from lite controls through a LiteMap. */
class LiteEngine : public Engine
{
public:
    LiteEngine (LiteMap map, std::unique_ptr<Engine> fullEngine);
    ~LiteEngine() override;

    void prepare (double sampleRate, int maxBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer, const float* params, const HostInfo* host) override;
    double tailSeconds (const float* params) override;
    int latency() override;
    int update (const float* params) override;
    void idle (const float* params) override;
    void report (juce::DynamicObject* out) override;
    void setSidechain (const float* left, const float* right) override;
    void message (const juce::var& v) override;
    juce::String saveExtra() override;
    void processMidi (juce::MidiBuffer&, int, const float*, const HostInfo*) override {}
    void loadExtra (const juce::String& text) override;

    Engine& fullEngine() noexcept { return *full; }

private:
    LiteMap map;
    std::vector<float> processValues;
    std::vector<float> idleValues;
    std::unique_ptr<Engine> full;
};

} // namespace ov
