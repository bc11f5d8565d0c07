#include "CompTestSupport.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace comptest;

TEST (CompGain, OverRoundsTheCornerOverTheKnee)
{
    struct Case { double d, knee, want; };
    const Case cases[] = { { -4, 8, 0 }, { 0, 8, 1 }, { 4, 8, 4 }, { -1, 0, 0 }, { 3, 0, 3 }, { 10, 8, 10 }, { -10, 8, 0 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (comp::over (c.d, c.knee), c.want) << c.d << " / " << c.knee;
}

TEST (CompGain, StaticReductionByModel)
{
    // Clean, ratio 4, hard knee, threshold -18 at 0 dB: 18 x 0.75; the range caps it.
    EXPECT_DOUBLE_EQ (comp::reduction (0, 0, -18, 4, 0, 60), -13.5);
    EXPECT_DOUBLE_EQ (comp::reduction (0, 0, -18, 4, 0, 6), -6.0);
    // Vari-Mu: the ratio grows with the overshoot, 1 + 3 (1 - e^-ov/10).
    EXPECT_NEAR (comp::reduction (4, 2, -18, 4, 0, 60), -20.0 * (1.0 - 1.0 / (1.0 + 3.0 * (1.0 - std::exp (-2.0)))), 1e-12);
    EXPECT_NEAR (comp::reduction (4, -5, -18, 4, 0, 60), 0.0 - 13.0 * (1.0 - 1.0 / (1.0 + 3.0 * (1.0 - std::exp (-1.3)))), 1e-12);
    // The knee is never harder than the model's own: Opto rounds over 10 dB even when asked for 0.
    EXPECT_NEAR (comp::reduction (3, -18, -18, 4, 0, 60), -(5.0 * 5.0 / 20.0) * 0.75, 1e-12);
}

TEST (CompGain, SettledGainOnAConstantFullScaleInput)
{
    struct Case { int model; double wantDb, tol; };
    // The colour models' curves take a little more off the settled level (VCA -0.006, FET -0.03 dB).
    const Case cases[] = { { 0, -13.5, 0.001 }, { 1, -13.5, 0.01 }, { 2, -13.5, 0.04 }, { 3, -13.5, 0.001 }, { 4, -12.86, 0.01 } };
    for (const auto& c : cases)
    {
        comp::Engine e;
        e.prepare (48000.0, 512, 2);
        const auto p = plain (c.model);
        e.update (p.data());
        const auto out = run (e, std::vector<float> (48000, 1.0f), p);
        for (size_t i = 40000; i < out.l.size(); ++i)
        {
            ASSERT_NEAR (testsig::toDb (out.l[i]), c.wantDb, c.tol) << comp::models[c.model].name << " @" << i;
            ASSERT_EQ (out.l[i], out.r[i]);
        }
    }
}

TEST (CompGain, FeedbackCircuitSettlesOnItsOwnOutputAtTheLowestThreshold)
{
    // FET, threshold -60, ratio 4, a constant -40 dB input: the level it reads is its output
    // |x| e + 1e-6, so the gain g solves g = -3 (20 log10 (0.01 * 10^(g / 20) + 1e-6) + 60):
    // -15.0037 dB (exactly -15 without the level's floor of 1e-6).
    comp::Engine e;
    e.prepare (48000.0, 512, 2);
    auto p = plain (2);
    p[comp::thrIndex] = -60.0f;
    e.update (p.data());
    const auto out = run (e, std::vector<float> (48000, 0.01f), p);
    for (size_t i = 40000; i < out.l.size(); ++i)
        ASSERT_NEAR (testsig::toDb (out.l[i] / 0.01), -15.0037, 0.0005) << "@" << i;
}

TEST (CompGain, AutoMakeUpAtTheStripDefaults)
{
    // Threshold -18, ratio 3, knee 8 (Clean): half of the 12 dB a full-scale signal would lose.
    auto lite = comp::liteMap().wrap (std::make_unique<comp::Engine>());
    lite->prepare (48000.0, 512, 2);
    std::vector<float> p = ov::defaultsOf (comp::liteLayout());
    lite->update (p.data());
    const auto in = testsig::sine (1000.0, 48000.0, 48000, 0.01); // -40 dBFS, far below the knee
    const auto out = run (*lite, in, p);
    EXPECT_NEAR (testsig::toDb (testsig::rms (out.l.data() + 24000, 24000) / testsig::rms (in.data() + 24000, 24000)), 6.0, 0.005);
}

TEST (CompGain, StereoLink)
{
    // Left loud, right quiet: unlinked, the right channel keeps its level; linked, it takes the left's gain.
    const std::vector<float> loud (24000, 1.0f), quiet (24000, 0.01f);
    for (float link : { 0.0f, 100.0f })
    {
        comp::Engine e;
        e.prepare (48000.0, 512, 2);
        auto p = plain (0);
        p[comp::linkIndex] = link;
        const auto out = run (e, loud, p, 512, &quiet);
        const double rightDb = testsig::toDb (out.r.back() / 0.01);
        EXPECT_NEAR (rightDb, link > 0 ? -13.5 : 0.0, 0.01) << link;
    }
}

TEST (CompGain, ListenPlaysTheFilteredKey)
{
    comp::Engine e;
    e.prepare (48000.0, 512, 2);
    auto p = plain (0);
    p[comp::scfIndex] = 500.0f;
    auto msg = std::make_unique<juce::DynamicObject>();
    msg->setProperty ("type", "set");
    msg->setProperty ("k", "listen");
    msg->setProperty ("v", true);
    e.message (juce::var (msg.release()));
    // A 50 Hz tone through a 12 dB/oct high-pass at 500 Hz comes out about 40 dB down.
    const auto in = testsig::sine (50.0, 48000.0, 48000, 0.5);
    const auto out = run (e, in, p);
    const double db = testsig::toDb (testsig::rms (out.l.data() + 24000, 24000) / testsig::rms (in.data() + 24000, 24000));
    EXPECT_NEAR (db, -40.0, 0.5);
}

// Bypass gives the input, listening or not: on from the start, and switched on while listening.
TEST (CompGain, BypassGivesTheInputWhileListening)
{
    const auto in = testsig::sine (50.0, 48000.0, 48000, 0.5);
    for (const bool fromStart : { true, false })
    {
        SCOPED_TRACE (fromStart ? "bypassed from the start" : "bypassed while listening");
        comp::Engine e;
        e.prepare (48000.0, 512, 2);
        auto p = plain (0);
        p[comp::scfIndex] = 500.0f;
        p[comp::bypassIndex] = fromStart ? 1.0f : 0.0f;
        auto msg = std::make_unique<juce::DynamicObject>();
        msg->setProperty ("type", "set");
        msg->setProperty ("k", "listen");
        msg->setProperty ("v", true);
        e.message (juce::var (msg.release()));
        if (! fromStart)
        {
            run (e, in, p);
            p[comp::bypassIndex] = 1.0f;
        }
        // The bypass glide (20 ms) has snapped home well within a quarter second.
        const auto out = run (e, in, p);
        for (size_t i = 12000; i < in.size(); ++i)
            ASSERT_NEAR (out.l[i], in[i], 1e-6f) << i;
        EXPECT_NEAR (testsig::toDb (testsig::rms (out.l.data() + 24000, 24000) / testsig::rms (in.data() + 24000, 24000)), 0.0, 1e-4);
    }
}
