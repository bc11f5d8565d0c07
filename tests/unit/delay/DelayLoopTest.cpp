// The delay's feedback loop: the limiter that keeps FEEDBACK above 100 % bounded, ducking
// against the input, hold, and a change of flavour behind its fade.

#include "DelayRig.h"

#include <gtest/gtest.h>

using delaytest::Rig;

// FEEDBACK 110 %: the repeats grow until the limiter holds them. With Digital and the cuts out
// the repeats are the lines' contents, which never pass 1.5; "lim" reports the cut. Every
// flavour and routing stays bounded, fed with loud noise for ten seconds (the loop's cuts at
// their defaults may ring a little past what the lines hold).
TEST (DelayLoop, LimiterHoldsFeedbackAboveUnity)
{
    Rig rig;
    rig.plain (50.0, 110.0);
    const auto out = rig.run (delaytest::impulse (48000 * 5, 0, 0.9f)).l;
    EXPECT_GT (delaytest::peak (out, 0, out.size()), 1.3);
    EXPECT_LE (delaytest::peak (out, 0, out.size()), 1.5);
    EXPECT_GT (delaytest::peak (out, out.size() - 4800, out.size()), 1.3); // held, not decaying
    const double cut = (double) rig.report()["lim"];
    EXPECT_GT (cut, 0.05);
    EXPECT_LT (cut, 0.5);

    for (int flavour = 0; flavour < 4; ++flavour)
        for (int mode = 0; mode < 3; ++mode)
        {
            Rig loud;
            loud[delay::feedbackIndex] = 110.0f;
            loud[delay::mixIndex] = 100.0f;
            loud[delay::flavourIndex] = (float) flavour;
            loud[delay::modeIndex] = (float) mode;
            loud[delay::timeIndex] = 30.0f;
            const auto o = loud.run (testsig::noise (48000 * 10, 0.99f, 5));
            EXPECT_LT (delaytest::peak (o.l, 0, o.size()), 3.0) << flavour << " " << mode;
            EXPECT_LT (delaytest::peak (o.r, 0, o.size()), 3.0) << flavour << " " << mode;
            EXPECT_GT ((double) loud.report()["lim"], 0.0) << flavour << " " << mode;
        }
}

// DUCKING 100 % against a steady input at -20 dBFS: the repeats give way by 30 dB (8 ms) while the input
// plays, and come back (120 ms) once it has stopped and its envelope has fallen; "duck" shows it.
TEST (DelayLoop, DuckingGivesWayToTheInput)
{
    const std::vector<float> tone (48000, 0.1f);
    auto runFor = [&] (float duck) {
        Rig rig;
        rig.plain (100.0, 0.0);
        rig[delay::duckIndex] = duck;
        return rig.run (tone).l;
    };
    const auto open = runFor (0.0f), ducked = runFor (100.0f);
    EXPECT_NEAR (delaytest::dB (delaytest::rms (ducked, 24000, 48000) / delaytest::rms (open, 24000, 48000)), -30.0, 0.01);

    Rig rig;
    rig.plain (100.0, 60.0);
    rig[delay::duckIndex] = 100.0f;
    std::vector<double> duckAt;
    auto play = [&] (const std::vector<float>& x) {
        for (size_t off = 0; off < x.size(); off += 480)
        {
            rig.run (std::vector<float> (x.begin() + (long) off, x.begin() + (long) off + 480), 480);
            duckAt.push_back ((double) rig.report()["duck"]);
        }
    };
    play (tone);
    play (std::vector<float> (96000, 0.0f));
    // Every entry is 10 ms on. Onset: not at once, but nearly all within 50 ms.
    EXPECT_LT (duckAt[0], 25.0);
    EXPECT_GT (duckAt[5], 29.5);
    EXPECT_NEAR (duckAt[99], 30.0, 0.01);
    // After the input stops: still well down 100 ms on, back up within a second.
    EXPECT_GT (duckAt[110], 20.0);
    EXPECT_LT (duckAt[200], 0.1);
    for (size_t k = 101; k < duckAt.size(); ++k)
        EXPECT_LE (duckAt[k], duckAt[k - 1] + 1e-6) << k;
}

// Hold: the loop is locked at the length it had, repeats no longer decay and no new input gets
// in; a TIME change meanwhile moves the head but not the loop's length. Off again, the repeats
// decay as before.
TEST (DelayLoop, HoldKeepsTheLoop)
{
    Rig rig;
    rig.plain (100.0, 30.0);
    auto out = rig.run (testsig::noise (12000, 0.5f, 9)).l; // 250 ms of noise, then hold
    rig[delay::holdIndex] = 1.0f;
    const auto noise = testsig::noise (48000 * 3, 0.5f, 10); // new input while holding
    auto add = [&] (size_t from, size_t to) {
        const auto o = rig.run (std::vector<float> (noise.begin() + (long) from, noise.begin() + (long) to)).l;
        out.insert (out.end(), o.begin(), o.end());
    };
    add (0, 48000);
    // Once the feed has closed (4 ms, then a loop), the output repeats every 100 ms exactly.
    for (size_t t = 12000 + 9600; t < out.size(); ++t)
        ASSERT_EQ (out[t], out[t - 4800]) << t;
    const double held = delaytest::rms (out, out.size() - 4800, out.size());
    EXPECT_GT (held, 0.05);

    rig[delay::timeIndex] = 170.0f;
    add (48000, 96000);
    // The head crossfades to 170 ms, but what it reads still repeats every 100 ms.
    for (size_t t = 60000 + 1440 + 4800 + 64; t < out.size(); ++t)
        ASSERT_EQ (out[t], out[t - 4800]) << t;
    EXPECT_NEAR (delaytest::rms (out, out.size() - 4800, out.size()), held, held * 0.05);
    EXPECT_NEAR ((double) rig.report()["tL"], 170.0, 1e-3);
    EXPECT_NEAR (rig.eng.tailSeconds (rig.p.data()), 60.0, 1e-9);

    rig[delay::holdIndex] = 0.0f;
    const auto after = rig.run (std::vector<float> (48000, 0.0f)).l;
    EXPECT_LT (delaytest::rms (after, 40000, 48000), held * 0.01);
}

// A restart (what a fault calls) forgets everything the lines held, however far back the heads
// or the hold reach afterwards before the write position has come round: only silence follows
// silence, and what comes in next repeats on time.
TEST (DelayLoop, RestartForgetsWhatTheLinesHeld)
{
    // The tape's flavour reads its lines in a loop of its own: it forgets as well.
    {
        Rig tape;
        tape.plain (1500.0, 80.0);
        tape[delay::flavourIndex] = 1.0f;
        tape.run (testsig::noise (48000 * 3, 0.5f, 11));
        tape.eng.reset();
        EXPECT_EQ (delaytest::peak (tape.run (delaytest::silence (48000)).l, 0, 48000), 0.0);
        tape[delay::holdIndex] = 1.0f;
        EXPECT_EQ (delaytest::peak (tape.run (delaytest::silence (24000)).l, 0, 24000), 0.0);
    }

    Rig rig;
    rig.plain (1500.0, 80.0);
    rig.run (testsig::noise (48000 * 3, 0.5f, 11));
    rig.eng.reset();
    const auto quiet = [&] (int n) { return delaytest::peak (rig.run (delaytest::silence (n)).l, 0, (size_t) n); };
    EXPECT_EQ (quiet (48000), 0.0); // the heads read 1.5 s back
    rig[delay::timeIndex] = 2000.0f;
    EXPECT_EQ (quiet (24000), 0.0); // and cross over to 2 s back
    rig[delay::holdIndex] = 1.0f;
    EXPECT_EQ (quiet (12000), 0.0); // the hold loops 2 s back
    rig[delay::holdIndex] = 0.0f;
    EXPECT_EQ (quiet (4800), 0.0);

    const auto out = rig.run (delaytest::impulse (48000 * 3)).l;
    const auto at = delaytest::onsets (out, 0.1);
    ASSERT_FALSE (at.empty());
    EXPECT_EQ (at[0], 96000u);
    EXPECT_EQ (delaytest::peak (out, 0, 96000), 0.0);
}

// A new flavour: the repeats fade to nothing over 5 ms, the flavour switches ("fl" with it) and
// they fade back in 5 ms, smoothly.
TEST (DelayLoop, FlavourChangeFadesThroughSilence)
{
    Rig rig;
    rig.plain (20.0, 0.0);
    const auto in = testsig::sine (300.0, 48000.0, 9600, 0.5);
    auto out = rig.run (in, 64).l;
    EXPECT_EQ ((int) rig.report()["fl"], 0);
    rig[delay::flavourIndex] = 3.0f;
    std::vector<int> fl;
    const auto more = testsig::sine (300.0, 48000.0, 9600 + 14400, 0.5);
    for (size_t off = 9600; off < more.size(); off += 64)
    {
        const auto o = rig.run (std::vector<float> (more.begin() + (long) off, more.begin() + (long) off + 64), 64).l;
        out.insert (out.end(), o.begin(), o.end());
        fl.push_back ((int) rig.report()["fl"]);
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (fl[(size_t) k], 0) << k;
    for (size_t k = 4; k < fl.size(); ++k)
        EXPECT_EQ (fl[k], 3) << k;
    EXPECT_LT (delaytest::peak (out, 9600 + 250, 9600 + 262), 0.01);
    EXPECT_GT (delaytest::peak (out, 9600 + 64 * 4, 9600 + 4800), 0.3);
    // Once the all-passes have settled they keep a tone's level.
    EXPECT_NEAR (delaytest::dB (delaytest::rms (out, out.size() - 4800, out.size()) / delaytest::rms (in, 0, 9600)), 0.0, 0.1);
    // A tone of this size moves by at most 0.02 a sample; a click would move it by up to 0.5.
    EXPECT_LT (delaytest::largestStep (out, 1000, out.size()), 0.06);
}
