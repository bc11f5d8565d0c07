#pragma once

// Engines with an exactly known response, for testing the shell, the frame and the rack.

#include "BrelmRegistry.h"
#include "OvFxProcessor.h"

#include <vector>

namespace testeng
{

/** A frame engine that is a pure delay of params[0] samples. Layout: latency, mix, out, bypass. */
class DelayFx : public ov::fx::Processor
{
public:
    DelayFx (int count = 4, int mixAt = 1, int outAt = 2, int bypassAt = 3) : Processor (count, mixAt, outAt, bypassAt) {}

    int resets = 0;
    double poisonAt = -1; // when >= 0: output NaN once at this many samples after prepare
    double sampleRateSeen() const { return sampleRate; }
    int applied() const { return appliedLatency; }

protected:
    void start() override { ringL.assign (ringSize, 0.0); ringR.assign (ringSize, 0.0); }
    void reset() override
    {
        ++resets;
        std::fill (ringL.begin(), ringL.end(), 0.0);
        std::fill (ringR.begin(), ringR.end(), 0.0);
    }
    int latencyFor (const float* p) override { return (int) p[0]; }
    void run (double* left, double* right, int n) override
    {
        const int d = appliedLatency;
        for (int i = 0; i < n; ++i)
        {
            ringL[(size_t) (pos & ringMask)] = left[i];
            ringR[(size_t) (pos & ringMask)] = right[i];
            left[i] = ringL[(size_t) ((pos - d) & ringMask)];
            right[i] = ringR[(size_t) ((pos - d) & ringMask)];
            if (poisonAt >= 0 && (double) count == poisonAt)
                left[i] = std::numeric_limits<double>::quiet_NaN();
            ++pos;
            ++count;
        }
    }

private:
    std::vector<double> ringL, ringR;
    int pos = 0;
    long count = 0;
};

/** A plain engine that scales its input by params[0] (linear) and reports a fixed latency. */
class GainEngine : public ov::Engine
{
public:
    explicit GainEngine (int lat = 0) : fixedLatency (lat) {}
    void prepare (double, int, int) override { ++prepares; }
    void process (juce::AudioBuffer<float>& b, const float* p, const ov::HostInfo*) override
    {
        ++blocks;
        b.applyGain (p[0]);
        if (writeNaN && b.getNumSamples() > 10)
            b.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    }
    int latency() override { return fixedLatency; }
    int maxLatency() override { return latencyBound >= 0 ? latencyBound : fixedLatency; }
    void idle (const float* p) override
    {
        ++idles;
        idleGain = p[0];
    }
    void report (juce::DynamicObject* out) override { out->setProperty ("gain", true); }
    void message (const juce::var& v) override { lastMessage = v; }
    juce::String saveExtra() override { return saved; }
    void loadExtra (const juce::String& t) override { saved = t; }

    int fixedLatency = 0;
    int latencyBound = -1; // the largest latency it announces; -1: the latency at prepare
    bool writeNaN = false;
    int prepares = 0;
    int blocks = 0;
    int idles = 0;
    float idleGain = 0.0f;
    juce::var lastMessage;
    juce::String saved;
};

/** A rack registry of test modules: "d1" and "d2" are delays (layout: latency, bypass, with the
    frame's own bypass), "g" is a gain that the rack crossfades (layout: gain, bypass). */
inline std::vector<brm::ModuleSpec> delayRegistry()
{
    std::vector<brm::ModuleSpec> rows;
    for (const char* id : { "d1", "d2" })
    {
        brm::ModuleSpec m;
        m.id = id;
        m.name = id;
        m.world = "";
        m.params = { ov::ParamSpec::number ("lat", "Latency", 0, 100000, 0), ov::ParamSpec::toggle ("bypass", "Bypass", false) };
        m.factory = [] { return std::unique_ptr<ov::Engine> (new DelayFx (2, -1, -1, 1)); };
        m.handlesBypass = true;
        rows.push_back (m);
    }
    brm::ModuleSpec g;
    g.id = "g";
    g.name = "Gain";
    g.world = "";
    g.params = { ov::ParamSpec::number ("gain", "Gain", -2, 2, 1), ov::ParamSpec::toggle ("bypass", "Bypass", false) };
    g.factory = [] { return std::unique_ptr<ov::Engine> (new GainEngine()); };
    g.handlesBypass = false;
    rows.push_back (g);
    brm::ModuleSpec none;
    none.id = "none";
    none.name = "Unbuilt";
    none.world = "";
    none.params = { ov::ParamSpec::toggle ("bypass", "Bypass", false) };
    none.handlesBypass = true;
    rows.push_back (none);
    return rows;
}

} // namespace testeng
