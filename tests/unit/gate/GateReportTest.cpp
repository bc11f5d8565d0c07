// The gate's report keys across reports, values that are not numbers in its parameters, and the
// gate in the product's rack.

#include "DefaultRack.h"
#include "GateRig.h"

#include <gtest/gtest.h>

#include <limits>

using gatetest::Rig;

// A loud burst opens the gate and quiet closes it again: the report holds the deepest and the
// shallowest reduction and the key's peak since the last report; "flips" keeps counting across
// reports (each channel counts its own, so a stereo open and close is four); a report with no audio since the previous one adds no gate keys.
TEST (GateReport, KeysFollowTheAudioSinceTheLastReport)
{
    Rig rig;
    const auto burst = gatetest::toneSteps ({ { 4800, -60.0 }, { 9600, -6.0 }, { 48000, -60.0 } });
    rig.run (burst);
    auto r = rig.report();
    EXPECT_NEAR ((double) r["red"], 40.0, 0.01);
    EXPECT_NEAR ((double) r["redMin"], 0.0, 1e-4);
    EXPECT_NEAR ((double) r["key"], gatetest::fromDb (-6.0), 1e-4);
    EXPECT_EQ ((int) r["open"], 0);
    EXPECT_EQ ((int) r["flips"], 4);
    EXPECT_EQ ((int) r["ext"], 0);

    r = rig.report();
    EXPECT_FALSE ((bool) r["live"]);
    for (const char* key : { "red", "redMin", "key", "open", "flips", "ext" })
        EXPECT_FALSE (r.hasProperty (key)) << key;

    rig.run (gatetest::toneSteps ({ { 9600, -60.0 } }));
    r = rig.report();
    EXPECT_NEAR ((double) r["red"], 40.0, 0.01);
    EXPECT_NEAR ((double) r["redMin"], 40.0, 0.01);
    EXPECT_NEAR ((double) r["key"], gatetest::fromDb (-60.0), 1e-6);
    EXPECT_EQ ((int) r["flips"], 4);

    rig.run (gatetest::toneSteps ({ { 4800, -6.0 } }));
    r = rig.report();
    EXPECT_EQ ((int) r["open"], 1);
    EXPECT_EQ ((int) r["flips"], 6);
}

// A parameter of the gate's own that is not a number (or infinite) is read as its default: the
// output is exactly that of the defaults. The frame's MIX, OUTPUT and Bypass never let a broken
// sample out, and the gate plays on once they are numbers again.
TEST (GateReport, NonFiniteParametersReadAsDefaults)
{
    const auto in = gatetest::toneSteps ({ { 9600, -60.0 }, { 9600, -6.0 }, { 14400, -40.0 } });
    Rig plain;
    const auto expected = plain.run (in);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (int index = 0; index < gate::paramCount; ++index)
        for (float v : bad)
        {
            Rig rig;
            rig[index] = v;
            const auto out = rig.run (in);
            const bool frames = index == gate::mixIndex || index == gate::outIndex || index == gate::bypassIndex;
            for (size_t t = 0; t < in.size(); ++t)
            {
                ASSERT_TRUE (std::isfinite (out.l[t]) && std::isfinite (out.r[t])) << index << " " << v << " at " << t;
                if (! frames)
                {
                    ASSERT_EQ (out.l[t], expected.l[t]) << index << " " << v << " at " << t;
                }
            }
            rig[index] = ov::defaultsOf (gate::fullLayout())[(size_t) index];
            const auto after = rig.run (gatetest::toneSteps ({ { 24000, -6.0 } }));
            EXPECT_GT (testsig::rms (after.l.data() + 12000, 12000), 0.3) << index << " " << v;
        }
}

// The gate on its own in the rack, driven by its strip controls: a loud stretch passes at unity
// behind the 2 ms look-ahead, quiet is turned down by RANGE, and the report carries its keys.
TEST (GateReport, RunsInTheRack)
{
    brm::Engine rack (48000.0, 512, 2, { "gate" });
    rack.prepare (48000.0, 512, 2);
    racktest::RackParams p;
    p["gate_threshold"] = -30.0f;
    p["gate_range"] = 30.0f;
    rack.update (p.values.data());
    racktest::expectRunning (rack, { "gate" });
    EXPECT_EQ (rack.totalLatency(), 96);

    const auto in = gatetest::toneSteps ({ { 24000, -10.0 }, { 48000, -50.0 } });
    const auto out = racktest::runRack (rack, p, in).left;
    EXPECT_NEAR (gatetest::levelDb (in, out, 4800, 24000, 96), 0.0, 0.01);
    EXPECT_NEAR (gatetest::levelDb (in, out, 48000, 72000, 96), -30.0, 0.01);

    const auto g = racktest::reportOf (rack)["mods"]["gate"];
    ASSERT_TRUE (g.isObject());
    EXPECT_EQ ((int) g["latency"], 96);
    EXPECT_NEAR ((double) g["red"], 30.0, 0.01);
    EXPECT_EQ ((int) g["flips"], 4);
}
