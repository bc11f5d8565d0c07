// When the delay's repeats come and how loud: times in ms and in note divisions of the song's
// tempo, FEEDBACK from repeat to repeat, Dual's right side, time changes, and the tail.

#include "DelayRig.h"

#include <gtest/gtest.h>

#include <limits>

using delaytest::Rig;

// Digital with both cuts out and no feedback is a plain delay: the output is the input 100 ms
// late, sample for sample, on both sides.
TEST (DelayTiming, DigitalIsTheInputLateSampleForSample)
{
    Rig rig;
    rig.plain (100.0, 0.0);
    const auto in = delaytest::Stereo { testsig::noise (24000, 0.5f, 3), testsig::noise (24000, 0.4f, 4) };
    const auto out = rig.run (in);
    for (size_t t = 0; t < in.size(); ++t)
    {
        const float l = t < 4800 ? 0.0f : in.l[t - 4800], r = t < 4800 ? 0.0f : in.r[t - 4800];
        ASSERT_EQ (out.l[t], l) << t;
        ASSERT_EQ (out.r[t], r) << t;
    }
}

// A click repeats every TIME (rounded to whole samples in Digital), each repeat FEEDBACK times
// the one before (less the feedback path's 5 Hz high-pass), with nothing in between.
TEST (DelayTiming, ClickRepeatsAtTheTimeWithFeedbackLevels)
{
    struct Case { double fs, ms, feedback; int samples; };
    const Case cases[] = {
        { 48000.0, 50.0, 42.0, 2400 },  { 48000.0, 380.0, 42.0, 18240 }, { 48000.0, 7.3, 100.0, 350 },
        { 48000.0, 1000.0, 80.0, 48000 }, { 44100.0, 100.0, 60.0, 4410 }, { 96000.0, 2000.0, 30.0, 192000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        Rig rig (c.fs);
        rig.plain (c.ms, c.feedback);
        const int n = c.samples * 5 + 100;
        const auto out = rig.run (delaytest::impulse (n, 0, 0.5f)).l;
        const double dcA = 1.0 - std::exp (-2.0 * delaytest::pi * 5.0 / c.fs);
        double expected = 0.5;
        for (int k = 1; k <= 5; ++k)
        {
            const size_t at = (size_t) (k * c.samples);
            EXPECT_NEAR (out[at], expected, expected * 5e-3) << k;
            // Everything else of the repeat is the high-pass's faint undershoot.
            EXPECT_LT (delaytest::peak (out, at - (size_t) c.samples + 1, at), 0.5 * 5e-3) << k;
            expected *= c.feedback / 100.0 * (1.0 - dcA);
        }
    }
}

// With Sync on the repeat is a note of the host's tempo when the host gives one, and of TEMPO
// when it does not; "tL" reports it in ms.
TEST (DelayTiming, NotesFollowTheSongTempo)
{
    struct Case { int div; double hostBpm; float tempo; int samples; };
    const Case cases[] = {
        { 1, 90.0, 120.0f, 32000 },  // 1/4 at the host's 90 BPM, not TEMPO's 120
        { 1, 0.0, 120.0f, 24000 },   // 1/4 at TEMPO without a host tempo
        { 3, 100.0, 120.0f, 21600 }, // 1/8 D
        { 4, 120.0, 60.0f, 8000 },   // 1/8 T
        { 5, 150.0, 120.0f, 4800 },  // 1/16
        { 0, 0.0, 40.0f, 144000 },   // 1/2 at 40 BPM
        { 2, 104.0, 120.0f, 13846 }, // 1/8 at 104 BPM: 288.46 ms
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.samples);
        Rig rig;
        rig.plain (380.0, 50.0);
        rig[delay::syncIndex] = 1.0f;
        rig[delay::divIndex] = (float) c.div;
        rig[delay::tempoIndex] = c.tempo;
        rig.host.hasBpm = c.hostBpm > 0.0;
        rig.host.bpm = c.hostBpm > 0.0 ? c.hostBpm : 120.0;
        const auto out = rig.run (delaytest::impulse (c.samples * 2 + 10, 0, 0.5f)).l;
        const auto at = delaytest::onsets (out, 0.1);
        ASSERT_EQ (at.size(), 2u);
        EXPECT_EQ (at[0], (size_t) c.samples);
        EXPECT_EQ (at[1], (size_t) (2 * c.samples));
        EXPECT_NEAR ((double) rig.report()["tL"], c.samples / 48.0, 1e-3);
    }
}

// A host tempo that is not a usable number falls back on TEMPO instead of sending the heads to
// no place at all.
TEST (DelayTiming, UnusableHostTempoFallsBackOnTempo)
{
    for (double bpm : { 0.0, -90.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        Rig rig;
        rig.plain (380.0, 0.0);
        rig[delay::syncIndex] = 1.0f;
        rig[delay::divIndex] = 1.0f;
        rig.host.hasBpm = true;
        rig.host.bpm = bpm;
        const auto out = rig.run (delaytest::impulse (30000, 0, 0.5f)).l;
        EXPECT_EQ (delaytest::onsets (out, 0.1), std::vector<size_t> { 24000 }) << bpm;
    }
}

// Dual: the right side repeats at 2^(SPREAD / 100) times the left's time.
TEST (DelayTiming, DualSpreadSetsTheRightSide)
{
    struct Case { float spread; int right; };
    for (const auto& c : { Case { 100.0f, 28800 }, Case { -100.0f, 7200 }, Case { 0.0f, 14400 }, Case { 50.0f, 20365 } })
    {
        SCOPED_TRACE (c.spread);
        Rig rig;
        rig.plain (300.0, 0.0);
        rig[delay::modeIndex] = 2.0f;
        rig[delay::spreadIndex] = c.spread;
        const auto out = rig.run (delaytest::impulse (30000, 0, 0.5f));
        EXPECT_EQ (delaytest::onsets (out.l, 0.1), std::vector<size_t> { 14400 });
        EXPECT_EQ (delaytest::onsets (out.r, 0.1), std::vector<size_t> { (size_t) c.right });
        const auto r = rig.report();
        EXPECT_NEAR ((double) r["tL"], 300.0, 1e-3);
        EXPECT_NEAR ((double) r["tR"], c.right / 48.0, 1e-3);
    }
}

// Digital reaches a new TIME by a 30 ms smoothstep crossfade between the two places: the output
// is exactly the blend of the input at the old and at the new delay, so nothing jumps and the
// pitch never bends.
TEST (DelayTiming, DigitalTimeChangeCrossfades)
{
    Rig rig;
    rig.plain (100.0, 0.0);
    const auto in = testsig::sine (437.0, 48000.0, 48000, 0.5);
    const int change = 24064;
    std::vector<float> first (in.begin(), in.begin() + change), second (in.begin() + change, in.end());
    auto out = rig.run (first).l;
    rig[delay::timeIndex] = 200.0f;
    const auto rest = rig.run (second).l;
    out.insert (out.end(), rest.begin(), rest.end());

    const double xinc = 1.0 / 1440.0;
    for (int j = 0; j < 24000 - 64; ++j)
    {
        const size_t t = (size_t) (change + j);
        const double x = j < 1430 ? std::min (1.0, (j + 1) * xinc) : 1.0;
        const double s = x * x * (3.0 - 2.0 * x);
        const double expected = j < 1430 || j > 1450 ? (1.0 - s) * in[t - 4800] + s * in[t - 9600] : out[t];
        ASSERT_NEAR (out[t], expected, 2e-6) << j;
    }
    // A sine of this size never moves by more than 0.029 a sample; a jump between the two
    // places would move it by up to 0.9.
    EXPECT_LT (delaytest::largestStep (out, 5000, out.size()), 0.032);
}

// Tape slides its head: outwards by at most 0.75 samples a sample, so that the pitch falls to a
// quarter while it moves and the new time takes longer than 6400 samples to reach; no click.
TEST (DelayTiming, TapeTimeChangeSlidesTheHead)
{
    Rig rig;
    rig.plain (100.0, 0.0);
    rig[delay::flavourIndex] = 1.0f;
    auto out = rig.run (testsig::sine (437.0, 48000.0, 9600, 0.3)).l;
    EXPECT_NEAR ((double) rig.report()["tL"], 100.0, 1e-9);

    rig[delay::timeIndex] = 200.0f;
    std::vector<double> tl;
    const auto in = testsig::sine (437.0, 48000.0, 96000, 0.3);
    for (size_t off = 9600; off + 64 <= in.size(); off += 64)
    {
        const auto o = rig.run (std::vector<float> (in.begin() + (long) off, in.begin() + (long) off + 64), 64).l;
        out.insert (out.end(), o.begin(), o.end());
        tl.push_back ((double) rig.report()["tL"]);
    }
    double prev = 100.0;
    for (size_t k = 0; k < tl.size(); ++k)
    {
        EXPECT_LE (tl[k] - prev, 64 * 0.75 / 48.0 + 1e-6) << k;
        EXPECT_GE (tl[k], prev) << k;
        prev = tl[k];
    }
    EXPECT_NEAR (tl[0] - 100.0, 1.0, 1e-6);  // full speed at first
    EXPECT_LT (tl[6400 / 64 - 1], 200.0 - 0.5); // not there after 6400 samples
    EXPECT_NEAR (tl.back(), 200.0, 0.05);

    // The pitch falls while the head moves: over the slide the repeat plays the 43.7 cycles of
    // the extra 100 ms fewer than the input.
    auto crossings = [] (const std::vector<float>& x, size_t from, size_t to) {
        int c = 0;
        for (size_t t = from; t < to; ++t)
            c += (x[t - 1] < 0.0f) != (x[t] < 0.0f);
        return c;
    };
    const size_t to = 9600 + tl.size() * 64;
    EXPECT_NEAR (crossings (in, 9600, to) - crossings (out, 9600, to), 2.0 * 43.7, 4.0);
    EXPECT_LT (delaytest::largestStep (out, 4900, out.size()), 0.3 * 2.0 * delaytest::pi * 437.0 / 48000.0 * 1.2);
}

// The tail: the time for the repeats to fall by 60 dB plus one repeat, the longer side in Dual,
// 60 s while holding, and the tempo the repeats follow.
TEST (DelayTiming, TailSeconds)
{
    struct Case { const char* name; std::vector<std::pair<int, float>> set; double tail, tolerance; };
    const Case cases[] = {
        { "defaults", {}, 3.41, 0.01 },
        { "no feedback", { { delay::feedbackIndex, 0.0f } }, 0.48, 1e-6 },
        { "110 %", { { delay::feedbackIndex, 110.0f } }, 60.0, 1e-9 },
        { "110 % at 100 ms", { { delay::feedbackIndex, 110.0f }, { delay::timeIndex, 100.0f } }, 34.29, 0.01 },
        { "hold", { { delay::holdIndex, 1.0f }, { delay::feedbackIndex, 0.0f } }, 60.0, 1e-9 },
        { "dual -100", { { delay::modeIndex, 2.0f }, { delay::spreadIndex, -100.0f } }, 3.41, 0.01 },
        { "dual 100", { { delay::modeIndex, 2.0f }, { delay::spreadIndex, 100.0f } }, 6.81, 0.01 },
        { "1/8 D at 120", { { delay::syncIndex, 1.0f }, { delay::divIndex, 3.0f } }, 3.36, 0.01 },
        { "not a number", { { delay::feedbackIndex, std::numeric_limits<float>::quiet_NaN() } }, 3.41, 0.01 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        for (const auto& [index, v] : c.set)
            rig[index] = v;
        EXPECT_NEAR (rig.eng.tailSeconds (rig.p.data()), c.tail, c.tolerance) << c.name;
    }

    // Synced in a song at 60 BPM, the 1/8 D repeats are 750 ms long, and so is the tail's repeat.
    Rig rig;
    rig[delay::syncIndex] = 1.0f;
    rig[delay::divIndex] = 3.0f;
    rig.host.hasBpm = true;
    rig.host.bpm = 60.0;
    rig.run (delaytest::silence (512));
    EXPECT_NEAR (rig.eng.tailSeconds (rig.p.data()), 6.72, 0.01);
}
