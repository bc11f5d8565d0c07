// The board's report keys, its tail, parameters that are not numbers, and the strip's board in
// the product's rack.

#include "DefaultRack.h"
#include "FxboardRig.h"

#include <gtest/gtest.h>

#include <limits>

using fxtest::Rig;

// All 23 keys in every report, "act" showing the effects that run; a report with no run since
// the previous one repeats the same values.
TEST (FxboardReport, KeysAndTheirRepeat)
{
    Rig rig;
    rig[fxboard::phOnIndex] = 1.0f;
    rig[fxboard::trOnIndex] = 1.0f;
    rig[fxboard::roOnIndex] = 1.0f;
    rig.run (testsig::noise (9600, 0.3f));
    const auto a = rig.report();
    const char* keys[] = { "act",  "chPh", "chSw", "flPh", "flL",  "flR",  "phPh", "phL",  "phR",  "trPh", "trL",  "trR",
                           "trU",  "vbPh", "vbCt", "vbMs", "roHA", "roDA", "roHS", "roDS", "ocHz", "ocCl", "ocLv" };
    for (const char* k : keys)
        ASSERT_TRUE (a.hasProperty (k)) << k;
    EXPECT_EQ ((int) a["act"], 2 | 32 | 64);
    EXPECT_NEAR ((double) a["phPh"], std::fmod (0.5 * 9600 / 48000.0, 1.0), 1e-4);
    EXPECT_GE ((double) a["phL"], 700.0 / 4.0 - 1.0);
    EXPECT_LE ((double) a["phL"], 700.0 * 4.0 + 1.0);
    EXPECT_EQ ((double) a["ocHz"], 0.0);
    const auto b = rig.report();
    for (const char* k : keys)
        EXPECT_EQ ((double) a[k], (double) b[k]) << k;
}

TEST (FxboardReport, TailIsHalfASecondWhateverTheSettings)
{
    Rig rig;
    EXPECT_EQ (rig.eng->tailSeconds (rig.p.data()), 0.5);
    rig[fxboard::flOnIndex] = 1.0f;
    rig[fxboard::flFeedbackIndex] = 95.0f;
    EXPECT_EQ (rig.eng->tailSeconds (rig.p.data()), 0.5);
}

// One of the board's own parameters that is not a number reads as its default: the output is
// exactly that of the board with that parameter at its default (every effect on otherwise, the
// Octave too, so every parameter is read).
TEST (FxboardReport, NonFiniteParametersReadAsDefaults)
{
    const fxtest::Stereo in { testsig::noise (4800, 0.4f, 7), testsig::noise (4800, 0.4f, 8) };
    const auto defaults = ov::defaultsOf (fxboard::fullLayout());
    auto runWith = [&] (int index, float v) {
        Rig rig;
        for (int i = fxboard::ocOnIndex; i <= fxboard::roOnIndex; ++i)
            rig[i] = 1.0f;
        rig[index] = v;
        return rig.run (in, 128);
    };
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (int index = 0; index < fxboard::paramCount; ++index)
    {
        if (index == fxboard::mixIndex || index == fxboard::outIndex || index == fxboard::bypassIndex)
            continue; // the frame's own
        const auto expected = runWith (index, defaults[(size_t) index]);
        for (float v : bad)
        {
            const auto out = runWith (index, v);
            ASSERT_EQ (out.l, expected.l) << index << " " << v;
            ASSERT_EQ (out.r, expected.r) << index << " " << v;
        }
    }
}

// The strip's board in the rack: no latency, the chorus alone running, the sound at about its
// level, and the board's keys in the rack's report.
TEST (FxboardReport, RunsInTheRack)
{
    brm::Engine rack (48000.0, 512, 2, { "fxboard" });
    rack.prepare (48000.0, 512, 2);
    racktest::RackParams p;
    rack.update (p.values.data());
    racktest::expectRunning (rack, { "fxboard" });
    EXPECT_EQ (rack.totalLatency(), 0);

    const auto in = testsig::sine (440.0, 48000.0, 48000, 0.5);
    const auto out = racktest::runRack (rack, p, in).left;
    const double ratio = testsig::rms (out.data() + 24000, 24000) / testsig::rms (in.data() + 24000, 24000);
    EXPECT_GT (ratio, 0.5);
    EXPECT_LT (ratio, 1.5);
    double diff = 0.0;
    for (size_t i = 24000; i < out.size(); ++i)
        diff = std::max (diff, (double) std::abs (out[i] - in[i]));
    EXPECT_GT (diff, 0.01); // the chorus is heard

    const auto a = racktest::reportOf (rack)["mods"]["fxboard"];
    ASSERT_TRUE (a.isObject());
    EXPECT_EQ ((int) a["act"], 8);
    EXPECT_NEAR ((double) a["chSw"], 0.45 * 4.0, 1e-3);
}
