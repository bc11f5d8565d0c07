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

/** A module's lite face as one table: the full parameters it holds at other values than their
    defaults, and its controls in order, each the full parameter it sets unchanged and the name
    it shows (none: the full parameter's own). */
struct LiteTable
{
    struct Pin
    {
        int fullIndex;
        float value;
    };
    struct Control
    {
        int fullIndex;
        const char* name = nullptr;
    };

    std::vector<Pin> pins;
    std::vector<Control> controls;

    /** The lite layout: each control's full spec, under its own name where it has one. */
    std::vector<ParamSpec> layout (const std::vector<ParamSpec>& fullLayout) const;
    /** The lite map: the pins, then each control written into its full parameter. */
    LiteMap map (const std::vector<ParamSpec>& fullLayout) const;
};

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
    /** The lite values processValues was made from: the map is applied again only when they
        change (a value at a time, bit for bit, so a not-a-number counts as itself). */
    std::vector<float> processLite;
    bool processMapped = false;
    std::vector<float> idleValues;
    std::unique_ptr<Engine> full;
};

} // namespace ov
