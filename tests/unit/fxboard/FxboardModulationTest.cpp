// Each moving effect measured on the output: the phaser's and flanger's notches passing at the
// set rate, the chorus's and vibrato's pitch wobble, the tremolo's level swing and the rotary's
// rotor speeds.

#include "FxboardRig.h"

#include <gtest/gtest.h>

using fxtest::Rig;

namespace
{
/** How many times a steady tone at probe Hz is notched out in `seconds` at the given rate. */
int notchesPassing (int onIndex, int rateIndex, double rate, double probe, double seconds,
                    const std::function<void (Rig&)>& setup)
{
    Rig rig;
    rig[onIndex] = 1.0f;
    rig[rateIndex] = (float) rate;
    setup (rig);
    const int n = (int) (rig.fs * seconds);
    const auto out = rig.run (testsig::sine (probe, rig.fs, n, 0.5));
    const auto e = fxtest::envelope (out.l, 0, 240);
    return fxtest::dips (e, 0.02, 0.15);
}
} // namespace

// Four stages at MIX 50 with no feedback: two true nulls swept over two octaves each way, so a
// 700 Hz tone is notched out four times per LFO cycle; twice the rate, twice the notches.
TEST (FxboardModulation, PhaserNotchesMoveAtTheRate)
{
    auto setup = [] (Rig& r) {
        r[fxboard::phDepthIndex] = 100.0f;
        r[fxboard::phFeedbackIndex] = 0.0f;
        r[fxboard::phMixIndex] = 50.0f;
    };
    const int slow = notchesPassing (fxboard::phOnIndex, fxboard::phRateIndex, 0.5, 700.0, 8.0, setup);
    const int fast = notchesPassing (fxboard::phOnIndex, fxboard::phRateIndex, 1.0, 700.0, 8.0, setup);
    EXPECT_NEAR (slow, 16, 1);
    EXPECT_NEAR (fast, 32, 1);
}

// The flanger sweeping 1 to 4 ms puts a notch on 1 kHz at 1.5, 2.5 and 3.5 ms: six times a cycle.
TEST (FxboardModulation, FlangerNotchesMoveAtTheRate)
{
    auto setup = [] (Rig& r) {
        r[fxboard::flDepthIndex] = 50.0f;
        r[fxboard::flManualIndex] = 2.0f;
        r[fxboard::flFeedbackIndex] = 0.0f;
        r[fxboard::flMixIndex] = 50.0f;
    };
    EXPECT_NEAR (notchesPassing (fxboard::flOnIndex, fxboard::flRateIndex, 0.25, 1000.0, 8.0, setup), 12, 1);
    EXPECT_NEAR (notchesPassing (fxboard::flOnIndex, fxboard::flRateIndex, 0.5, 1000.0, 8.0, setup), 24, 1);
}

// The flanger's delay clamps: MANUAL 0.2 ms at DEPTH 100 sweeps 0.1 .. 0.8 ms; 10 ms tops out at 12.
TEST (FxboardModulation, FlangerDelayStaysInsideItsClamp)
{
    struct Case
    {
        float manual;
        double lo, hi;
    };
    for (const Case c : { Case { 0.2f, 0.1, 0.8 }, Case { 10.0f, 2.5, 12.0 } })
    {
        Rig rig;
        rig[fxboard::flOnIndex] = 1.0f;
        rig[fxboard::flDepthIndex] = 100.0f;
        rig[fxboard::flManualIndex] = c.manual;
        rig[fxboard::flRateIndex] = 2.0f;
        double lo = 1e9, hi = -1e9;
        rig.run (fxtest::both (testsig::noise (48000, 0.3f)), 32, [&] (size_t) {
            const double d = rig.report()["flL"];
            lo = std::min (lo, d);
            hi = std::max (hi, d);
        });
        EXPECT_NEAR (lo, c.lo, 0.01 + 0.01 * c.lo) << c.manual;
        EXPECT_NEAR (hi, c.hi, 0.01 + 0.01 * c.hi) << c.manual;
    }
}

// Below 20 kHz the 0.1 ms floor is under two samples; the delay still never reads the slot about
// to be written (which holds what came in a whole line ago). Bursts of noise with gaps, no
// feedback: from a millisecond after a burst the deepest tap (12 ms) has passed it, so the gap
// comes out silent.
TEST (FxboardModulation, FlangerNeverReadsTheLineAWholeTurnBack)
{
    for (const double rate : { 8000.0, 16000.0, 19000.0, 44100.0 })
    {
        Rig rig (rate);
        rig[fxboard::flOnIndex] = 1.0f;
        rig[fxboard::flDepthIndex] = 100.0f;
        rig[fxboard::flManualIndex] = 0.2f;
        rig[fxboard::flRateIndex] = 10.0f;
        rig[fxboard::flFeedbackIndex] = 0.0f;
        const size_t on = (size_t) (rate * 0.02), period = (size_t) (rate * 0.06), late = (size_t) (rate * 0.014);
        auto in = fxtest::both (testsig::noise ((int) rate, 0.5f, 3));
        for (size_t t = 0; t < in.size(); ++t)
            if (t % period >= on)
                in.l[t] = in.r[t] = 0.0f;
        const auto out = rig.run (in, 32);
        double leak = 0.0;
        for (size_t t = 0; t < out.size(); ++t)
            if (t % period >= on + late)
                leak = std::max ({ leak, (double) std::abs (out.l[t]), (double) std::abs (out.r[t]) });
        EXPECT_EQ (leak, 0.0) << rate;
    }
}

// The Stereo chorus, wet only, DEPTH 100 at 0.5 Hz: the tap swings 11 +- 4 ms, so a 1 kHz tone's
// pitch wobbles by 2 pi x 0.5 x 4 ms = 1.26 % each way, once every two seconds, left against right.
TEST (FxboardModulation, ChorusWobblesThePitchLeftAgainstRight)
{
    Rig rig;
    rig[fxboard::chOnIndex] = 1.0f;
    rig[fxboard::chMixIndex] = 100.0f;
    rig[fxboard::chDepthIndex] = 100.0f;
    rig[fxboard::chRateIndex] = 0.5f;
    const auto out = rig.run (testsig::sine (1000.0, rig.fs, 48000 * 7, 0.5));
    EXPECT_NEAR ((double) rig.report()["chSw"], 4.0, 1e-3);
    const auto fl = fxtest::cycleFrequencies (out.l, rig.fs, 4800);
    const auto fr = fxtest::cycleFrequencies (out.r, rig.fs, 4800);
    const auto [lo, hi] = std::minmax_element (fl.begin(), fl.end());
    EXPECT_NEAR (*hi - 1000.0, 12.57, 0.6);
    EXPECT_NEAR (1000.0 - *lo, 12.57, 0.6);
    // The wobble's own rate: the pitch crosses 1 kHz upwards once per 2 s cycle.
    std::vector<double> ups;
    double t = 0.0, opposite = 0.0;
    for (size_t k = 1; k < std::min (fl.size(), fr.size()); ++k)
    {
        t += 1.0 / fl[k];
        if (fl[k - 1] < 1000.0 && fl[k] >= 1000.0)
            ups.push_back (t);
        opposite += (fl[k] - 1000.0) * (fr[k] - 1000.0);
    }
    ASSERT_GE (ups.size(), 2u);
    EXPECT_NEAR ((ups.back() - ups.front()) / (double) (ups.size() - 1), 2.0, 0.02);
    EXPECT_LT (opposite, 0.0);
}

// Vibrato: DEPTH 0 is the input exactly; DEPTH 100 at 5.5 Hz lifts the pitch by 100 cents at the
// peak and drops it as far below, 5.5 times a second, and reports 100 cents.
TEST (FxboardModulation, VibratoDepthInCents)
{
    const auto in = testsig::sine (1000.0, 48000.0, 48000 * 2, 0.5);
    {
        Rig rig;
        rig[fxboard::vbOnIndex] = 1.0f;
        rig[fxboard::vbDepthIndex] = 0.0f;
        const auto out = rig.run (in);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out.l[i], in[i]) << i;
    }
    Rig rig;
    rig[fxboard::vbOnIndex] = 1.0f;
    rig[fxboard::vbDepthIndex] = 100.0f;
    rig[fxboard::vbRateIndex] = 5.5f;
    const auto out = rig.run (in);
    EXPECT_NEAR ((double) rig.report()["vbCt"], 100.0, 0.05);
    EXPECT_NEAR ((double) rig.report()["vbMs"], 1.7187, 0.01);
    const auto f = fxtest::cycleFrequencies (out.l, rig.fs, 4800);
    const auto [lo, hi] = std::minmax_element (f.begin(), f.end());
    EXPECT_NEAR (*hi / 1000.0, std::pow (2.0, 1.0 / 12.0), 0.004);
    EXPECT_NEAR (2.0 - *lo / 1000.0, std::pow (2.0, 1.0 / 12.0), 0.004);
    int ups = 0;
    for (size_t k = 1; k < f.size(); ++k)
        if (f[k - 1] < 1000.0 && f[k] >= 1000.0)
            ++ups;
    const double seconds = (in.size() - 4800) / rig.fs;
    EXPECT_NEAR (ups / seconds, 5.5, 0.6);
}

// RISE 1000 ms: the depth grows over a second after switching on, and again after a silence,
// whichever side the sound is on.
TEST (FxboardModulation, VibratoRiseStartsAgainAfterSilence)
{
    const auto side = [] (const std::vector<float>& x, bool left, bool right) {
        const std::vector<float> none (x.size(), 0.0f);
        return fxtest::Stereo { left ? x : none, right ? x : none };
    };
    for (const auto [left, right] : { std::pair { true, true }, std::pair { true, false }, std::pair { false, true } })
    {
        Rig rig;
        rig[fxboard::vbOnIndex] = 1.0f;
        rig[fxboard::vbDepthIndex] = 100.0f;
        rig[fxboard::vbRiseIndex] = 1000.0f;
        const auto tone = side (testsig::sine (1000.0, rig.fs, 24000, 0.5), left, right);
        rig.run (tone, 32);
        const double half = rig.report()["vbCt"];
        EXPECT_GT (half, 35.0) << left << right;
        EXPECT_LT (half, 65.0) << left << right;
        rig.run (tone, 32);
        rig.run (tone, 32);
        EXPECT_NEAR ((double) rig.report()["vbCt"], 100.0, 0.5) << left << right;
        rig.run (fxtest::constant (9600, 0.0f), 32);
        rig.run (side (testsig::sine (1000.0, rig.fs, 4800, 0.5), left, right), 32);
        EXPECT_LT ((double) rig.report()["vbCt"], 25.0) << left << right;
    }
}

// Tremolo Amp, DEPTH 100: the level swings between 0 and 1 at the rate; DEPTH 60 between 0.4 and 1.
// Pan moves left and right against each other; SHAPE 100 squares the wave without clicks.
TEST (FxboardModulation, TremoloDepthRateAndType)
{
    struct Case
    {
        int type;
        float depth, shape;
        double loL, hiL, hz;
    };
    const Case cases[] = {
        { 0, 100.0f, 0.0f, 0.0, 1.0, 5.0 },
        { 0, 60.0f, 0.0f, 0.4, 1.0, 5.0 },
        { 1, 100.0f, 0.0f, 0.0, std::sqrt (2.0), 5.0 },
        { 0, 100.0f, 100.0f, 0.0, 1.0, 5.0 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig[fxboard::trOnIndex] = 1.0f;
        rig[fxboard::trTypeIndex] = (float) c.type;
        rig[fxboard::trDepthIndex] = c.depth;
        rig[fxboard::trShapeIndex] = c.shape;
        const int n = 48000 * 4;
        const auto out = rig.run (fxtest::constant (n, 0.5f));
        const auto [lo, hi] = std::minmax_element (out.l.begin() + 4800, out.l.end());
        EXPECT_NEAR (*lo / 0.5, c.loL, 0.01) << c.type << " " << c.depth;
        EXPECT_NEAR (*hi / 0.5, c.hiL, 0.01) << c.type << " " << c.depth;
        const float mid = (float) ((*lo + *hi) / 2.0);
        EXPECT_NEAR (fxtest::risingCrossings (out.l, 4800, mid) / ((n - 4800) / rig.fs), c.hz, 0.3);
        EXPECT_LT (fxtest::largestStep (out.l, 4800, out.size()), 0.02) << c.shape;
        if (c.type == 1)
            for (size_t i = 4800; i < out.size(); i += 97)
                ASSERT_NEAR (out.l[i] * out.l[i] + out.r[i] * out.r[i], 0.5, 1e-3) << i; // constant power
        else
            EXPECT_EQ (out.l, out.r);
    }
}

// Harmonic: the bands below and above 800 Hz move against each other, so a low and a high tone
// swell in turn.
TEST (FxboardModulation, TremoloHarmonicMovesTheBandsInTurn)
{
    Rig rig;
    rig[fxboard::trOnIndex] = 1.0f;
    rig[fxboard::trTypeIndex] = 2.0f;
    rig[fxboard::trDepthIndex] = 100.0f;
    rig[fxboard::trRateIndex] = 1.0f;
    const int n = 48000 * 2;
    const auto low = testsig::sine (100.0, rig.fs, n, 0.3), high = testsig::sine (8000.0, rig.fs, n, 0.3);
    std::vector<float> in ((size_t) n);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = low[i] + high[i];
    const auto out = rig.run (in);
    double corr = 0.0;
    for (size_t t = 4800; t + 2400 <= out.size(); t += 2400)
    {
        std::vector<float> seg (out.l.begin() + (long) t, out.l.begin() + (long) t + 2400);
        const double a = fxtest::amplitudeAt (seg, 100.0, rig.fs, 0, seg.size()) - 0.15;
        const double b = fxtest::amplitudeAt (seg, 8000.0, rig.fs, 0, seg.size()) - 0.15;
        corr += a * b;
    }
    EXPECT_LT (corr, -0.05);
}

// Slow to Fast: the horn covers 94 % of the way to 6.7 turns a second in a second (time constant
// 0.35 s), the drum only 39 % of its way to 5.7 (2 s); Brake coasts both to a standstill and snaps them to 0.
TEST (FxboardModulation, RotorsRampWithTheirOwnInertia)
{
    Rig rig;
    rig[fxboard::roOnIndex] = 1.0f;
    const auto tone = fxtest::both (testsig::sine (440.0, rig.fs, 48000, 0.3));
    rig.run (tone);
    auto r = rig.report();
    EXPECT_NEAR ((double) r["roHS"], 0.8, 1e-3);
    EXPECT_NEAR ((double) r["roDS"], 0.67, 1e-3);

    rig[fxboard::roSpeedIndex] = 1.0f;
    rig.run (tone);
    r = rig.report();
    EXPECT_NEAR ((double) r["roHS"], 0.8 + 5.9 * (1.0 - std::exp (-1.0 / 0.35)), 0.02);
    EXPECT_NEAR ((double) r["roDS"], 0.67 + 5.03 * (1.0 - std::exp (-1.0 / 2.0)), 0.02);
    for (int s = 0; s < 11; ++s)
        rig.run (tone);
    r = rig.report();
    EXPECT_EQ ((double) r["roHS"], (double) (float) 6.7);
    EXPECT_NEAR ((double) r["roDS"], 5.7, 0.02);

    rig[fxboard::roSpeedIndex] = 2.0f;
    for (int s = 0; s < 12; ++s)
        rig.run (tone);
    r = rig.report();
    EXPECT_EQ ((double) r["roHS"], 0.0);
    EXPECT_EQ ((double) r["roDS"], 0.0);
}

// BALANCE -100 silences the horn (the band above 800 Hz), +100 the drum below it.
TEST (FxboardModulation, RotaryBalanceSilencesARotor)
{
    auto levels = [] (float balance) {
        Rig rig;
        rig[fxboard::roOnIndex] = 1.0f;
        rig[fxboard::roDriveIndex] = 0.0f;
        rig[fxboard::roBalanceIndex] = balance;
        const double lowRms = testsig::rms (rig.run (testsig::sine (100.0, rig.fs, 48000, 0.1)).l.data() + 24000, 24000);
        Rig rig2;
        rig2[fxboard::roOnIndex] = 1.0f;
        rig2[fxboard::roDriveIndex] = 0.0f;
        rig2[fxboard::roBalanceIndex] = balance;
        const double highRms = testsig::rms (rig2.run (testsig::sine (6000.0, rig2.fs, 48000, 0.1)).l.data() + 24000, 24000);
        return std::pair<double, double> { lowRms, highRms };
    };
    const auto mid = levels (0.0f), hornOff = levels (-100.0f), drumOff = levels (100.0f);
    EXPECT_LT (hornOff.second, 0.05 * mid.second);
    EXPECT_NEAR (hornOff.first / mid.first, 1.0, 0.1);
    EXPECT_LT (drumOff.first, 0.1 * mid.first);
    EXPECT_NEAR (drumOff.second / mid.second, 1.0, 0.1);
}
