// The board's routing: all off is the input itself, switching an effect fades it along a
// smoothstep, synced rates pick the nearest note value, and switching the Octave moves the
// reported latency behind the board's own fade.

#include "FxboardRig.h"

#include <gtest/gtest.h>

using fxtest::Rig;

TEST (FxboardRouting, AllOffIsTheInputSampleForSample)
{
    Rig rig;
    const fxtest::Stereo in { testsig::noise (9600, 0.5f, 3), testsig::noise (9600, 0.5f, 4) };
    for (int block : { 512, 37 })
    {
        Rig fresh;
        const auto out = fresh.run (in, block);
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ (out.l[i], in.l[i]) << block << " at " << i;
            ASSERT_EQ (out.r[i], in.r[i]) << block << " at " << i;
        }
    }
}

// Each effect switched on comes in over 20 ms without a step (the delay-line effects' lines were
// kept filled while off); switched off it leaves over 20 ms and then the input passes untouched.
TEST (FxboardRouting, SwitchingAnEffectFadesWithoutAClick)
{
    struct Case
    {
        int on, bit;
    };
    const Case cases[] = { { fxboard::phOnIndex, 2 },  { fxboard::flOnIndex, 4 },  { fxboard::chOnIndex, 8 },
                           { fxboard::vbOnIndex, 16 }, { fxboard::trOnIndex, 32 }, { fxboard::roOnIndex, 64 } };
    const auto in = testsig::sine (220.0, 48000.0, 24000, 0.5);
    for (const auto& c : cases)
    {
        Rig rig;
        const auto before = rig.run (in, 64);
        rig[c.on] = 1.0f;
        const auto on = rig.run (in, 64);
        EXPECT_EQ ((int) rig.report()["act"], c.bit);
        const double usual = std::max (fxtest::largestStep (before.l, 0, before.size()),
                                       fxtest::largestStep (on.l, 4800, on.size()));
        EXPECT_LT (fxtest::largestStep (on.l, 0, 4800), 1.25 * usual) << c.on;

        rig[c.on] = 0.0f;
        const auto off = rig.run (in, 64);
        EXPECT_LT (fxtest::largestStep (off.l, 0, off.size()), 1.25 * usual) << c.on;
        for (size_t i = 960 + 64; i < off.size(); ++i)
            ASSERT_EQ (off.l[i], in[i]) << c.on << " at " << i;
        EXPECT_EQ ((int) rig.report()["act"], 0);
    }
}

// Switched back on halfway through its fade-out, an effect turns round from where it stands.
TEST (FxboardRouting, SwitchingBackTurnsTheFadeRound)
{
    Rig rig;
    rig[fxboard::chOnIndex] = 1.0f;
    const auto in = testsig::sine (240.0, 48000.0, 9600, 0.5); // whole cycles of 200 samples
    const auto steady = rig.run (in, 32);
    rig[fxboard::chOnIndex] = 0.0f;
    rig.run (fxtest::both (std::vector<float> (in.begin(), in.begin() + 400)), 32);
    const double halfway = rig.report()["act"];
    EXPECT_EQ ((int) halfway, 8);
    rig[fxboard::chOnIndex] = 1.0f;
    const auto back = rig.run (in, 32);
    EXPECT_LT (fxtest::largestStep (back.l, 0, back.size()), 1.25 * fxtest::largestStep (steady.l, 1000, steady.size()));
    EXPECT_EQ ((int) rig.report()["act"], 8);
}

// With SYNC lit the rate is the note value nearest the knob inside the knob's range: the
// tremolo's level swings 4 times a second for a knob of 3 Hz at 120 BPM, 5.33 for 20 Hz at 40 BPM
// (1/32 is the fastest note), and a host tempo of 10 BPM is taken as 20 (2 Hz is a 1/16 triplet
// there; at 10 BPM it would have been 1.33 Hz).
TEST (FxboardRouting, SyncedRatesTakeTheNearestNoteValue)
{
    struct Case
    {
        double knob, bpm;
        bool hostTempo;
        double hz;
    };
    const Case cases[] = {
        { 3.0, 120.0, true, 4.0 },
        { 0.5, 120.0, false, 0.5 },
        { 20.0, 40.0, false, 40.0 / 60.0 / 0.125 },
        { 2.0, 10.0, true, 20.0 / 60.0 / (1.0 / 6.0) },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig[fxboard::trOnIndex] = 1.0f;
        rig[fxboard::trDepthIndex] = 100.0f;
        rig[fxboard::trRateIndex] = (float) c.knob;
        rig[fxboard::syncIndex] = 1.0f;
        if (c.hostTempo)
        {
            rig.host.hasBpm = true;
            rig.host.bpm = c.bpm;
        }
        else
            rig[fxboard::tempoIndex] = (float) c.bpm;
        const int n = (int) rig.fs * 12;
        const auto out = rig.run (fxtest::constant (n, 0.5f));
        const double cycles = fxtest::risingCrossings (out.l, 4800, 0.25f);
        const double seconds = (n - 4800) / rig.fs;
        EXPECT_NEAR (cycles / seconds, c.hz, 0.1 + 0.02 * c.hz) << c.knob << " Hz at " << c.bpm;
    }
}

// The Octave switched on while a tone plays: the board closes within 10 ms, the latency the
// host hears becomes 20 ms, the sound comes back after the hold, exactly 960 samples late with
// the voices at 0, and nothing clicks. Switched off, the latency returns to 0.
TEST (FxboardRouting, OctaveSwitchMovesTheLatencyBehindAFade)
{
    Rig rig;
    rig[fxboard::ocSub1Index] = 0.0f;
    const auto in = testsig::sine (100.0, rig.fs, 24000, 0.5);
    rig.run (in, 64);
    EXPECT_EQ (rig.eng->latency(), 0);

    rig[fxboard::ocOnIndex] = 1.0f;
    const auto on = rig.run (in, 64);
    EXPECT_EQ (rig.eng->latency(), 960);
    EXPECT_LT (testsig::rms (on.l.data() + 480, 480), 1e-6); // silent from 10 ms after the switch
    EXPECT_LT (fxtest::largestStep (on.l, 0, on.size()), 0.01);
    for (size_t i = 12000; i < on.size(); ++i)
        ASSERT_EQ (on.l[i], in[i - 960]) << i;
    EXPECT_EQ ((int) rig.report()["act"], 1);

    rig[fxboard::ocOnIndex] = 0.0f;
    const auto off = rig.run (in, 64);
    EXPECT_EQ (rig.eng->latency(), 0);
    EXPECT_LT (fxtest::largestStep (off.l, 0, off.size()), 0.01);
    for (size_t i = 12000; i < off.size(); ++i)
        ASSERT_EQ (off.l[i], in[i]) << i;
    EXPECT_EQ ((int) rig.report()["act"], 0);
}

// The Octave on from the first block: the delay is there at once and no fade is heard.
TEST (FxboardRouting, OctaveOnFromTheStartAppliesTheDelayAtOnce)
{
    Rig rig;
    rig[fxboard::ocOnIndex] = 1.0f;
    rig[fxboard::ocSub1Index] = 0.0f;
    const auto in = testsig::sine (100.0, rig.fs, 4800, 0.5);
    const auto out = rig.run (in, 128);
    EXPECT_EQ (rig.eng->latency(), 960);
    for (size_t i = 960; i < out.size(); ++i)
        ASSERT_EQ (out.l[i], in[i - 960]) << i;
}

// Settings moved while an effect runs slide into place: the phaser's stage count (weights
// glide), its centre (by ratio), the chorus's voices (taps fade in and slide), the tremolo's type
// and the rotary's distance. No step is larger than the running effect makes on its own, but for
// two allowances: the stages that join from rest when the count grows start from cleared states,
// heard at their weight's first glide step (about 3 %); and the chorus taps that slide by some
// milliseconds within 20 ms rise in pitch while they move (a quicker wave, not a break).
TEST (FxboardRouting, SettingMovesDoNotClick)
{
    struct Case
    {
        int on, param;
        float from, to;
        double extra;
    };
    const Case cases[] = {
        { fxboard::phOnIndex, fxboard::phStagesIndex, 0.0f, 3.0f, 0.035 * 0.5 },
        { fxboard::phOnIndex, fxboard::phStagesIndex, 3.0f, 0.0f, 0.0 },
        { fxboard::phOnIndex, fxboard::phCentreIndex, 700.0f, 4000.0f, 0.0 },
        { fxboard::chOnIndex, fxboard::chModeIndex, 0.0f, 1.0f, 0.01 },
        { fxboard::chOnIndex, fxboard::chModeIndex, 1.0f, 2.0f, 0.01 },
        { fxboard::trOnIndex, fxboard::trTypeIndex, 0.0f, 2.0f, 0.0 },
        { fxboard::roOnIndex, fxboard::roDistIndex, 0.0f, 100.0f, 0.0 },
    };
    const auto in = testsig::sine (220.0, 48000.0, 9600, 0.5);
    for (const auto& c : cases)
    {
        Rig rig;
        rig[c.on] = 1.0f;
        rig[c.param] = c.from;
        const auto before = rig.run (in, 64);
        rig[c.param] = c.to;
        const auto after = rig.run (in, 64);
        for (const auto side : { &fxtest::Stereo::l, &fxtest::Stereo::r })
        {
            const double usual = std::max (fxtest::largestStep (before.*side, 1200, before.size()),
                                           fxtest::largestStep (after.*side, 4800, after.size()));
            EXPECT_LT (fxtest::largestStep (after.*side, 0, 4800), 1.25 * usual + c.extra) << c.param << " " << c.to;
        }
    }
}

// The Octave switched on and off again while the board is still fading towards the new delay
// (the frame never switches, or switches and must come back): the board always returns, with
// the plain sound on time and the latency back at 0.
TEST (FxboardRouting, OctaveSwitchedBackDuringItsFadeComesBack)
{
    const auto in = testsig::sine (100.0, 48000.0, 48000, 0.5);
    for (const double ms : { 5.0, 10.0, 12.0, 15.0, 18.0, 20.0, 25.0, 40.0 })
    {
        Rig rig;
        rig[fxboard::ocSub1Index] = 0.0f;
        rig.run (in, 64);
        rig[fxboard::ocOnIndex] = 1.0f;
        const int onFor = (int) std::lround (ms * 0.001 * rig.fs / 64.0) * 64;
        rig.run (std::vector<float> (in.begin(), in.begin() + onFor), 64);
        rig[fxboard::ocOnIndex] = 0.0f;
        const auto off = rig.run (in, 64);
        EXPECT_EQ (rig.eng->latency(), 0) << ms << " ms";
        EXPECT_NEAR (testsig::rms (off.l.data() + 24000, 24000), 0.5 / std::sqrt (2.0), 1e-3) << ms << " ms";
        EXPECT_LT (fxtest::largestStep (off.l, 0, off.size()), 0.01) << ms << " ms";
    }
}
