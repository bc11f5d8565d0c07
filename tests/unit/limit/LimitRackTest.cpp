#include "DefaultRack.h"

// The limiter in the product's rack at its defaults: the report carries its keys, the latency
// includes its 170 samples, and loud input leaves under the -1 dB ceiling.
TEST (LimitRack, RunsInTheDefaultChain)
{
    brm::Engine rack;
    rack.prepare (48000.0, 512, 2);
    racktest::RackParams p;
    ASSERT_EQ ((int) p.values.size(), rack.parameterCount());
    rack.update (p.values.data());
    racktest::expectRunning (rack, { "limit" });

    const auto run = racktest::runRack (rack, p, testsig::noise (48000, 2.0f, 5));
    EXPECT_LE (run.peak, std::pow (10.0f, -1.0f / 20.0f) * 1.0001f); // the rack's own output gain is 0 dB
    EXPECT_GE (rack.totalLatency(), 170);

    const auto lim = racktest::reportOf (rack)["mods"]["limit"];
    ASSERT_TRUE (lim.isObject());
    for (const char* key : { "latency", "gr", "clip", "inLvl", "tpk", "lufsM", "lufsS", "lufsI", "safety" })
        EXPECT_TRUE (lim.hasProperty (key)) << key;
    EXPECT_EQ ((int) lim["latency"], 170);
    EXPECT_GT ((double) lim["gr"], 3.0);
    EXPECT_GT ((double) lim["lufsM"], -20.0);
    EXPECT_EQ ((int) lim["safety"], 0);

    // Module messages reach it through the rack.
    rack.message (juce::JSON::parse (R"({"cmd":"mod","id":"limit","v":{"type":"resetMeter"}})"));
    racktest::runRack (rack, p, std::vector<float> (512, 0.0f));
    EXPECT_EQ ((double) racktest::reportOf (rack)["mods"]["limit"]["lufsI"], -200.0);
}
