/*
 * Runs the EQ as a module of the rack instead of alone. The default chain has to pass audio and
 * report both of its modules, and the rack has to supply the bypass fade that the EQ engine leaves
 * to it. Parameters are applied before audio runs, and idle comes before the report that is read.
 */
#include "DefaultRack.h"

using racktest::RackParams;
using racktest::runRack;

TEST (EqInRack, DefaultChainRunsEqThenCompAndReportsBoth)
{
    brm::Engine rack;
    rack.prepare (48000.0, 512, 2);
    RackParams p;
    rack.update (p.values.data());
    racktest::expectRunning (rack, { "eq", "comp" });

    const auto out = runRack (rack, p, testsig::noise (48000, 0.5f, 4)).left;
    rack.idle (p.values.data());
    double energy = 0.0;
    for (float y : out)
        energy += (double) y * y;
    EXPECT_GT (energy, 0.0);

    const auto mods = racktest::reportOf (rack)["mods"];
    ASSERT_TRUE (mods.hasProperty ("eq"));
    ASSERT_TRUE (mods.hasProperty ("comp"));
    // This is the first report taken from the rack, so the EQ still includes its band centres.
    EXPECT_EQ (mods["eq"]["spec"].size(), 60);
    EXPECT_EQ (mods["eq"]["bands"].size(), 60);
    EXPECT_TRUE ((bool) mods["comp"]["live"]);
    EXPECT_EQ ((double) mods["comp"]["sr"], 48000.0);
    EXPECT_GT (mods["comp"]["post"].size(), 0);
    EXPECT_LE (mods["comp"]["post"].size(), 48);
}

TEST (EqInRack, BypassCrossfadesAroundTheRunningEq)
{
    // A chain with the EQ alone, so no compressor can shift the measured 12 dB.
    brm::Engine rack (48000.0, 512, 2, { "eq" });
    rack.prepare (48000.0, 512, 2);
    RackParams p;
    p["eq_lmgain"] = 12.0f;
    p["eq_lmfreq"] = 1000.0f;
    const auto in = testsig::sine (1000.0, 48000.0, 48000, 0.25);
    auto out = runRack (rack, p, std::vector<float> (in.begin(), in.begin() + 24000)).left;
    EXPECT_NEAR (testsig::toDb (testsig::rms (out.data() + 12000, 12000) / testsig::rms (in.data() + 12000, 12000)), 12.0, 0.02);

    p["eq_bypass"] = 1.0f;
    const auto rest = runRack (rack, p, std::vector<float> (in.begin() + 24000, in.end())).left;
    // 20 ms later the output is the input itself.
    for (size_t i = 960 + 512; i < rest.size(); ++i)
        ASSERT_NEAR (rest[i], in[24000 + i], 1e-6) << i;
    // With no latency, output and input line up sample for sample, as the comparison above needs.
    EXPECT_EQ (rack.latency(), 0);
}
