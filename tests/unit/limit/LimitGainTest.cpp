#include "LimitRig.h"
#include "Signals.h"

#include <gtest/gtest.h>

using namespace limtest;

namespace
{
const double ceil1 = fromDb (-1.0);

/** Sample-peak mode at unity drive: the output is the input delayed by the look-ahead times the gain. */
std::vector<float> plainParams (int style = 0)
{
    auto p = fullDefaults();
    p[limit::gainIndex] = 0.0f;
    p[limit::tpIndex] = 0.0f;
    p[limit::styleIndex] = (float) style;
    return p;
}

/** A quiet DC bed with one sample at `spike` times the ceiling in the left channel: with the
    channels linked, the right output divided by the bed is the gain curve. */
Stereo spikeOnBed (int n, int at, double spike, double bed = 0.1)
{
    Stereo s { std::vector<float> ((size_t) n, (float) bed), std::vector<float> ((size_t) n, (float) bed) };
    s.l[(size_t) at] = (float) (spike * ceil1);
    return s;
}
} // namespace

// A lone sample at twice the ceiling: the gain is down to 0.5 when it leaves, so it leaves at the
// ceiling; the ramp starts the whole look-ahead earlier and is S-shaped; "gr" reads 6.02 dB.
TEST (LimitGain, LoneSampleAtTwiceTheCeiling)
{
    Rig rig (48000.0, plainParams());
    const int at = 3000, lat = 72;
    const auto out = rig.run (spikeOnBed (8000, at, 2.0), 128);
    const int exitAt = at + lat;
    EXPECT_NEAR (out.l[exitAt], ceil1, 1e-6);
    EXPECT_NEAR ((double) rig.report()["gr"], dB (2.0), 0.001);
    const auto g = [&] (int i) { return out.r[(size_t) i] / 0.1; };
    EXPECT_FLOAT_EQ ((float) g (at - 1), 1.0f);
    EXPECT_LT (g (at), 1.0);
    EXPECT_LT (1.0 - g (at), 0.25 * 0.5 / lat); // S-shaped: it sets off gently
    EXPECT_NEAR (g (at + lat / 2), 0.75, 0.02);  // and passes the middle half way down
    EXPECT_NEAR (g (exitAt - 1), 0.5, 1e-6);
    for (int i = at; i < exitAt; ++i)
        ASSERT_LE (g (i + 1), g (i) + 1e-7) << i;
    EXPECT_NEAR (g (exitAt + 1), 0.5, 1e-6); // held over the window, then released
    EXPECT_GT (g (exitAt + 300), 0.55);
}

// ATTACK sets how much of the look-ahead the ramp takes: 0 % gives a ramp of two samples just
// before the peak, 100 % the whole look-ahead. (Vintage: one straight average.)
TEST (LimitGain, AttackShortensTheRamp)
{
    struct Case { float attack; int ramp; };
    const Case cases[] = { { 0.0f, 2 }, { 100.0f, 72 }, { 50.0f, 37 } };
    for (const auto& c : cases)
    {
        auto p = plainParams (4);
        p[limit::attackIndex] = c.attack;
        Rig rig (48000.0, p);
        const int at = 3000, lat = 72;
        const auto out = rig.run (spikeOnBed (6000, at, 2.0), 128);
        const auto g = [&] (int i) { return out.r[(size_t) i] / 0.1; };
        const int exitAt = at + lat;
        // A straight ramp of `ramp` samples, ending on the sample before the peak leaves.
        EXPECT_NEAR (g (exitAt), 0.5, 1e-6) << c.attack;
        EXPECT_NEAR (g (exitAt - 1), 0.5, 1e-6) << c.attack;
        EXPECT_FLOAT_EQ ((float) g (exitAt - c.ramp - 1), 1.0f) << c.attack;
        for (int j = 1; j <= c.ramp; ++j)
            ASSERT_NEAR (g (exitAt - j), 1.0 - 0.5 * (c.ramp - j + 1) / c.ramp, 1e-6) << c.attack << " " << j;
    }
}

// Release after a lone peak: exponential with RELEASE (auto release off); Vintage rises at least
// 6 dB per release time (225 ms = 150 ms x 1.5).
TEST (LimitGain, ReleaseCurves)
{
    struct Case { int style; double ms; double low; double high; };
    const double vintage100 = fromDb (-6.0206 + 6.0 * 100.0 / 225.0);
    const Case cases[] = {
        { 0, 150.0, 1.0 - 0.5 / std::exp (1.0) - 0.005, 1.0 - 0.5 / std::exp (1.0) + 0.005 },
        { 0, 30.0, 1.0 - 0.5 * std::exp (-0.2) - 0.005, 1.0 - 0.5 * std::exp (-0.2) + 0.005 },
        { 4, 100.0, vintage100 - 0.005, vintage100 + 0.005 },
        { 4, 240.0, 0.999, 1.0001 },
    };
    for (const auto& c : cases)
    {
        auto p = plainParams (c.style);
        p[limit::autoIndex] = 0.0f;
        Rig rig (48000.0, p);
        const int at = 3000;
        const auto out = rig.run (spikeOnBed (48000, at, 2.0), 128);
        // The held gain lets go one window (74 samples) after the peak came in; the averages
        // show that about 36 samples later.
        const int releaseAt = at + 73 + 36;
        const double g = out.r[(size_t) (releaseAt + (int) (c.ms * 48.0))] / 0.1;
        EXPECT_GE (g, c.low) << c.style << " " << c.ms;
        EXPECT_LE (g, c.high) << c.style << " " << c.ms;
    }
}

// Auto release (the default), RELEASE 150 ms, Transparent: after a lone peak the gain comes back
// with 0.2 x 150 = 30 ms towards a slow follower that one peak hardly moves; after seconds of
// limiting the follower has come down with the reduction (60 ms) and climbs back with 8 x 150 ms
// = 1.2 s, so the quick release only returns to it.
TEST (LimitGain, AutoReleaseFollowsTheSlowFollower)
{
    auto p = plainParams();
    ASSERT_EQ (p[limit::autoIndex], 1.0f);
    const int start = 3000;
    const auto gainAt = [] (const Stereo& out, int i) { return (double) out.r[(size_t) i] / 0.1; };
    const auto ms63 = [&] (const Stereo& out, int from, double low) {
        // The first sample the gain has risen 63 % of the way from its lowest back to 1.
        const double goal = low + (1.0 - low) * (1.0 - std::exp (-1.0));
        for (int i = from; i < (int) out.size(); ++i)
            if (gainAt (out, i) >= goal)
                return (i - from) / 48.0;
        return 1e9;
    };

    {
        Rig rig (48000.0, p);
        const auto out = rig.run (spikeOnBed (48000, start, 2.0), 128);
        // The hold lets go one window (74 samples) after the peak came in, the averages show it
        // about 36 samples later: from then on it is the quick release.
        const int releaseAt = start + 73 + 36;
        EXPECT_NEAR (gainAt (out, releaseAt), 0.5, 0.01);
        EXPECT_NEAR (ms63 (out, releaseAt, 0.5), 30.0, 2.0);
        EXPECT_GT (gainAt (out, releaseAt + 150 * 48), 0.98);
    }
    {
        // Two seconds of a 1 kHz sine at twice the ceiling on the left, then the bed alone.
        Rig rig (48000.0, p);
        const int loud = 96000;
        auto in = spikeOnBed (loud + 4 * 48000, start, 1.0);
        for (int i = start; i < start + loud; ++i)
            in.l[(size_t) i] = (float) (2.0 * ceil1 * std::sin (2.0 * pi * 1000.0 * i / 48000.0));
        const auto out = rig.run (in, 128);
        const int releaseAt = start + loud + 73 + 36;
        EXPECT_NEAR (gainAt (out, releaseAt - 200), 0.5, 0.01);
        // The quick release has long caught up with the follower, which climbs with 1.2 s.
        EXPECT_LT (gainAt (out, releaseAt + 150 * 48), 0.6);
        EXPECT_NEAR (ms63 (out, releaseAt, 0.5), 1200.0, 60.0);
        EXPECT_NEAR (gainAt (out, releaseAt + 2400 * 48), 1.0 - 0.5 * std::exp (-2.0), 0.02);
    }
}

// Smooth's 3 dB knee: a tone at 0.85 of the ceiling is already turned down by about 0.2 dB; one at
// 1.5 times the ceiling comes out at the ceiling.
TEST (LimitGain, SoftKneeOfSmooth)
{
    struct Case { double level; double wantDb; };
    const Case cases[] = { { 0.85, dB (0.85) - 0.21 }, { 1.5, 0.0 }, { 0.6, dB (0.6) } };
    for (const auto& c : cases)
    {
        Rig rig (48000.0, plainParams (3));
        const auto out = rig.run (both (testsig::sine (1000.0, 48000.0, 48000, c.level * ceil1)), 128);
        EXPECT_NEAR (dB (peakOf (out, 24000) / ceil1), c.wantDb, 0.02) << c.level;
    }
}

// STEREO LINK 0: each channel alone; 100: both follow the smaller request.
TEST (LimitGain, StereoLink)
{
    for (float link : { 0.0f, 50.0f, 100.0f })
    {
        auto p = plainParams();
        p[limit::linkIndex] = link;
        Rig rig (48000.0, p);
        auto in = spikeOnBed (6000, 3000, 2.0);
        in.r[3000] = 0.1f;
        const auto out = rig.run (in, 128);
        EXPECT_NEAR (out.l[3072], ceil1, 1e-6) << link;
        EXPECT_NEAR (out.r[3072] / 0.1, 1.0 - 0.5 * link / 100.0, 1e-6) << link;
    }
}

// With "match" the output is turned down by the drive: a signal whose peaks after GAIN stay under
// the ceiling comes out as it went in, delayed by the latency.
TEST (LimitGain, MatchGivesBackTheInputLevel)
{
    Rig rig; // GAIN +6 dB, true peak on
    rig.eng.message (juce::JSON::parse (R"({"type":"set","k":"match","v":true})"));
    const auto in = Stereo { testsig::sine (440.0, 48000.0, 24000, 0.35), testsig::sine (700.0, 48000.0, 24000, 0.3) };
    const auto out = rig.run (in, 256);
    for (size_t i = 4800; i < in.size(); ++i)
    {
        ASSERT_NEAR (out.l[i], in.l[i - 170], 1e-5f) << i;
        ASSERT_NEAR (out.r[i], in.r[i - 170], 1e-5f) << i;
    }
    EXPECT_EQ ((double) rig.report()["gr"], 0.0);

    // Off again: the output glides back up to the drive.
    rig.eng.message (juce::JSON::parse (R"({"type":"set","k":"match","v":false})"));
    const auto louder = rig.run (in, 256);
    EXPECT_NEAR (peakOf (louder, 12000) / peakOf (out, 12000), 2.0, 0.01);
}

// Loud's soft clipper leaves anything at or under half the ceiling exactly as it came, 81 samples
// later; Punch's transient clipper takes 4 dB off a sudden peak at three times the clip level and
// lets a lasting loud tone through to the limiter.
TEST (LimitGain, ClipperStages)
{
    {
        Rig rig (48000.0, plainParams (2));
        const auto in = both (testsig::sine (200.0, 48000.0, 24000, 0.45 * ceil1));
        const auto out = rig.run (in, 128);
        for (size_t i = 200; i < in.size(); ++i)
            ASSERT_NEAR (out.l[i], in.l[i - 153], 1e-7f) << i;
        const auto r = rig.report();
        EXPECT_EQ ((double) r["clip"], 0.0);
        EXPECT_EQ ((double) r["gr"], 0.0);
    }
    {
        Rig rig (48000.0, plainParams (1));
        rig.run (spikeOnBed (6000, 3000, 3.0), 128);
        EXPECT_NEAR ((double) rig.report()["clip"], -dB (limit::CLIP_FLOOR), 0.001);
    }
    {
        Rig rig (48000.0, plainParams (1));
        const auto tone = both (testsig::sine (1000.0, 48000.0, 24000, 2.0 * ceil1));
        rig.run (tone, 128);
        rig.report();
        rig.run (tone, 128);
        EXPECT_LT ((double) rig.report()["clip"], 0.3);
    }
    // Styles without a clipper never report a cut.
    for (int style : { 0, 3, 4 })
    {
        Rig rig (48000.0, plainParams (style));
        rig.run (spikeOnBed (6000, 3000, 3.0), 128);
        const auto r = rig.report();
        EXPECT_EQ ((double) r["clip"], 0.0) << style;
        EXPECT_GT ((double) r["gr"], 9.0) << style;
    }
}

// A sudden change of ATTACK from 0 % to 100 % makes the requests that were still waiting skip
// the window: a lone peak among them leaves unreduced, and the safety clamp catches and counts it.
// The count survives a new prepare.
TEST (LimitGain, SafetyClampCatchesMovingSettingsAndKeepsCounting)
{
    auto p = plainParams();
    p[limit::attackIndex] = 0.0f;
    Rig rig (48000.0, p);
    const auto in = spikeOnBed (6000, 3010, 2.0);
    const auto first = rig.run ({ std::vector<float> (in.l.begin(), in.l.begin() + 3040),
                                  std::vector<float> (in.r.begin(), in.r.begin() + 3040) }, 64);
    EXPECT_EQ ((int) rig.report()["safety"], 0);
    rig.p[limit::attackIndex] = 100.0f;
    const auto second = rig.run ({ std::vector<float> (in.l.begin() + 3040, in.l.end()),
                                   std::vector<float> (in.r.begin() + 3040, in.r.end()) }, 64);
    EXPECT_LE (std::max (peakOf (first), peakOf (second)), (float) ceil1);
    const int count = rig.report()["safety"];
    EXPECT_EQ (count, 1);
    rig.eng.prepare (48000.0, 512, 2);
    rig.silence (1000);
    EXPECT_EQ ((int) rig.report()["safety"], count);
}
