#include "DefaultRack.h"

// The saturator and the reverb in the product's rack at its defaults: both run in the default
// chain, the saturator's 85 samples are in the chain latency, the tail includes the reverb's, and
// the report carries both modules' keys.
TEST (SatVerbRack, RunInTheDefaultChain)
{
    brm::Engine rack;
    rack.prepare (48000.0, 512, 2);
    racktest::RackParams p;
    ASSERT_EQ ((int) p.values.size(), rack.parameterCount());
    rack.update (p.values.data());
    racktest::expectRunning (rack, { "sat", "verb" });
    EXPECT_GE (rack.totalLatency(), 85);
    EXPECT_GE (rack.tailSeconds (p.values.data()), 2.96);

    const auto out = racktest::runRack (rack, p, testsig::sine (220.0, 48000.0, 48000, 0.5)).left;
    EXPECT_GT (testsig::rms (out.data(), (int) out.size()), 0.0);

    const auto mods = racktest::reportOf (rack)["mods"];
    const auto sat = mods["sat"];
    ASSERT_TRUE (sat.isObject());
    for (const char* key : { "latency", "live", "heat", "autoGain", "scopePos", "scopeIn", "scopeOut" })
        EXPECT_TRUE (sat.hasProperty (key)) << key;
    EXPECT_EQ ((int) sat["latency"], 85);
    EXPECT_EQ (sat["scopeOut"].size(), 256);
    const auto verb = mods["verb"];
    ASSERT_TRUE (verb.isObject());
    for (const char* key : { "latency", "live", "wet", "inp", "rt", "holding" })
        EXPECT_TRUE (verb.hasProperty (key)) << key;
    EXPECT_GT ((double) verb["wet"], 0.0);
    EXPECT_NEAR ((double) verb["rt"], 2.2, 1e-6);
}
