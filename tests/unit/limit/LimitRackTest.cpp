#include "BrelmEngine.h"
#include "OvProductDescriptor.h"
#include "Signals.h"

#include <gtest/gtest.h>

// The limiter in the product's rack at its defaults: the report carries its keys, the latency
// includes its 170 samples, and loud input leaves under the -1 dB ceiling.
TEST (LimitRack, RunsInTheDefaultChain)
{
    brm::Engine rack;
    rack.prepare (48000.0, 512, 2);
    ov::ProductDescriptor d;
    ov::buildProductDescriptor (d);
    std::vector<float> p = ov::defaultsOf (d.params);
    ASSERT_EQ ((int) p.size(), rack.parameterCount());
    rack.update (p.data());

    const int limitRow = rack.moduleIndex ("limit");
    ASSERT_GE (limitRow, 0);
    ASSERT_NE (rack.moduleEngine (limitRow), nullptr);
    EXPECT_TRUE ((rack.runningMask() >> limitRow) & 1u);

    const auto noise = testsig::noise (48000, 2.0f, 5);
    float peak = 0.0f;
    for (int off = 0; off + 512 <= (int) noise.size(); off += 512)
    {
        juce::AudioBuffer<float> b (2, 512);
        b.copyFrom (0, 0, noise.data() + off, 512);
        b.copyFrom (1, 0, noise.data() + off, 512);
        ov::HostInfo h;
        rack.process (b, p.data(), &h);
        EXPECT_EQ (testsig::badSamples (b), 0);
        peak = std::max (peak, b.getMagnitude (0, 512));
    }
    EXPECT_LE (peak, std::pow (10.0f, -1.0f / 20.0f) * 1.0001f); // the rack's own output gain is 0 dB
    EXPECT_GE (rack.totalLatency(), 170);

    auto* o = new juce::DynamicObject();
    juce::var report (o);
    rack.report (o);
    const auto lim = report["mods"]["limit"];
    ASSERT_TRUE (lim.isObject());
    for (const char* key : { "latency", "gr", "clip", "inLvl", "tpk", "lufsM", "lufsS", "lufsI", "safety" })
        EXPECT_TRUE (lim.hasProperty (key)) << key;
    EXPECT_EQ ((int) lim["latency"], 170);
    EXPECT_GT ((double) lim["gr"], 3.0);
    EXPECT_GT ((double) lim["lufsM"], -20.0);
    EXPECT_EQ ((int) lim["safety"], 0);

    // Module messages reach it through the rack.
    rack.message (juce::JSON::parse (R"({"cmd":"mod","id":"limit","v":{"type":"resetMeter"}})"));
    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    ov::HostInfo h;
    rack.process (b, p.data(), &h);
    auto* o2 = new juce::DynamicObject();
    juce::var report2 (o2);
    rack.report (o2);
    EXPECT_EQ ((double) report2["mods"]["limit"]["lufsI"], -200.0);
}
