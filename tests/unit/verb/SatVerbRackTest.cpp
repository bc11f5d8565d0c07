#include "BrelmEngine.h"
#include "OvProductDescriptor.h"
#include "Signals.h"

#include <gtest/gtest.h>

// The saturator and the reverb in the product's rack at its defaults: both run in the default
// chain, the saturator's 85 samples are in the chain latency, the tail includes the reverb's, and
// the report carries both modules' keys.
TEST (SatVerbRack, RunInTheDefaultChain)
{
    brm::Engine rack;
    rack.prepare (48000.0, 512, 2);
    ov::ProductDescriptor d;
    ov::buildProductDescriptor (d);
    std::vector<float> p = ov::defaultsOf (d.params);
    ASSERT_EQ ((int) p.size(), rack.parameterCount());
    rack.update (p.data());

    for (const char* id : { "sat", "verb" })
    {
        const int row = rack.moduleIndex (id);
        ASSERT_GE (row, 0) << id;
        ASSERT_NE (rack.moduleEngine (row), nullptr) << id;
        EXPECT_TRUE ((rack.runningMask() >> row) & 1u) << id;
    }
    EXPECT_GE (rack.totalLatency(), 85);
    EXPECT_GE (rack.tailSeconds (p.data()), 2.96);

    const auto music = testsig::sine (220.0, 48000.0, 48000, 0.5);
    double energy = 0.0;
    for (int off = 0; off + 512 <= (int) music.size(); off += 512)
    {
        juce::AudioBuffer<float> b (2, 512);
        b.copyFrom (0, 0, music.data() + off, 512);
        b.copyFrom (1, 0, music.data() + off, 512);
        ov::HostInfo h;
        rack.process (b, p.data(), &h);
        ASSERT_EQ (testsig::badSamples (b), 0);
        energy += b.getRMSLevel (0, 0, 512);
    }
    EXPECT_GT (energy, 0.0);

    auto* o = new juce::DynamicObject();
    juce::var report (o);
    rack.report (o);
    const auto sat = report["mods"]["sat"];
    ASSERT_TRUE (sat.isObject());
    for (const char* key : { "latency", "live", "heat", "autoGain", "scopePos", "scopeIn", "scopeOut" })
        EXPECT_TRUE (sat.hasProperty (key)) << key;
    EXPECT_EQ ((int) sat["latency"], 85);
    EXPECT_EQ (sat["scopeOut"].size(), 256);
    const auto verb = report["mods"]["verb"];
    ASSERT_TRUE (verb.isObject());
    for (const char* key : { "latency", "live", "wet", "inp", "rt", "holding" })
        EXPECT_TRUE (verb.hasProperty (key)) << key;
    EXPECT_GT ((double) verb["wet"], 0.0);
    EXPECT_NEAR ((double) verb["rt"], 2.2, 1e-6);
}
