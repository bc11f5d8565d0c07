// How the cutoff moves: held at FREQUENCY with no modulation, the envelope follower with input
// level, the LFO's rate free and locked to the song, its right-channel offset, its shapes and the
// fades that hide the LFO's jumps.

#include "AfilterRig.h"

#include <gtest/gtest.h>

#include <map>

using aftest::Rig;

namespace
{
/** Reports taken after every block of a run, with the time (in samples) each was taken. */
struct Trace
{
    std::vector<juce::var> reports;
    std::vector<size_t> at;
};

Trace traced (Rig& rig, const aftest::Stereo& in, int block = 128)
{
    Trace t;
    rig.run (in, block, [&] (size_t done) {
        t.reports.push_back (rig.report());
        t.at.push_back (done);
    });
    return t;
}

aftest::Stereo silence (double fs, double seconds)
{
    return aftest::both (std::vector<float> ((size_t) (fs * seconds), 0.0f));
}

double frac (double x)
{
    return x - std::floor (x);
}

/** How far apart two phases are around the circle. */
double phaseGap (double a, double b)
{
    const double d = frac (a - b);
    return std::min (d, 1.0 - d);
}

/** The largest change of the reported left LFO value from one report to the next. */
double largestLfoStep (const Trace& t, double from)
{
    double m = 0.0;
    for (size_t i = 1; i < t.reports.size(); ++i)
        m = std::max (m, std::abs ((double) t.reports[i]["lfoL"] - (double) t.reports[i - 1]["lfoL"]));
    return std::max (m, std::abs ((double) t.reports.front()["lfoL"] - from));
}
} // namespace

// With no LFO depth and no envelope amount the cutoff is FREQUENCY, the same in both channels,
// held to the top of the table (0.475 of the rate, at most 21 kHz) and to 16 Hz.
TEST (AfilterModulation, WithoutModulationTheCutoffIsTheFrequency)
{
    struct Case
    {
        double fs, freq, amount, want;
    };
    const Case cases[] = {
        { 48000.0, 900.0, 0.0, 900.0 },   { 48000.0, 20.0, 0.0, 20.0 },      { 48000.0, 20000.0, 0.0, 20000.0 },
        { 44100.0, 20000.0, 6.0, 20947.5 }, { 96000.0, 20000.0, 6.0, 21000.0 }, { 48000.0, 20.0, -6.0, 16.0 },
    };
    for (const auto& c : cases)
    {
        Rig rig (c.fs);
        rig[afilter::freqIndex] = (float) c.freq;
        rig[afilter::amountIndex] = (float) c.amount;
        rig.run (testsig::sine (1000.0, c.fs, (int) c.fs / 2, 1.0));
        const auto r = rig.report();
        EXPECT_NEAR ((double) r["cutL"], c.want, c.want * 1e-5) << c.fs << " " << c.freq;
        EXPECT_EQ ((double) r["cutL"], (double) r["cutR"]);
    }
}

// The follower moves the cutoff by ENV AMOUNT octaves at full level: a loud sine takes a 500 Hz
// low-pass up two octaves and lets a 2 kHz tone through; at a tenth of the level it moves a fifth
// as far; RELEASE brings it back after the sound stops; ENV SENS can push the envelope no higher
// than 1.
TEST (AfilterModulation, TheEnvelopeMovesTheCutoffWithLevel)
{
    const auto cutoffAfter = [] (double amplitude, double sens, double release = 150.0) {
        Rig rig;
        rig[afilter::freqIndex] = 500.0f;
        rig[afilter::amountIndex] = 2.0f;
        rig[afilter::sensIndex] = (float) sens;
        rig[afilter::releaseIndex] = (float) release;
        const auto out = rig.run (testsig::sine (2000.0, rig.fs, 24000, amplitude));
        const auto r = rig.report();
        return std::make_pair ((double) r["cutL"], (double) r["env"]);
    };
    const auto [loud, loudEnv] = cutoffAfter (1.0, 0.0);
    EXPECT_NEAR (loudEnv, 1.0, 0.02);
    EXPECT_NEAR (loud, 500.0 * std::pow (2.0, 2.0 * loudEnv), 1.0);
    const auto [quiet, quietEnv] = cutoffAfter (0.1, 0.0);
    EXPECT_NEAR (quietEnv, 0.1, 0.005);
    EXPECT_NEAR (quiet, 500.0 * std::pow (2.0, 0.2), 5.0);
    const auto [pushed, pushedEnv] = cutoffAfter (0.5, 24.0);
    EXPECT_EQ (pushedEnv, 1.0);
    EXPECT_NEAR (pushed, 2000.0, 0.5);

    // What it does to the sound: the 2 kHz tone through the swept filter against the same
    // filter held at 500 Hz.
    Rig moved, held;
    moved[afilter::freqIndex] = held[afilter::freqIndex] = 500.0f;
    moved[afilter::amountIndex] = 2.0f;
    EXPECT_GT (aftest::gainDb (moved, 2000.0, 0.9), aftest::gainDb (held, 2000.0, 0.9) + 20.0);

    // After the sound stops the envelope falls with RELEASE (150 ms: near e^-1 of it after that).
    Rig rig;
    rig[afilter::amountIndex] = 2.0f;
    rig.run (testsig::sine (2000.0, rig.fs, 24000, 1.0));
    rig.report();
    rig.run (silence (rig.fs, 0.15));
    const double env = (double) rig.report()["env"];
    EXPECT_GT (env, 0.25);
    EXPECT_LT (env, 0.45);
    rig.run (silence (rig.fs, 2.0));
    EXPECT_NEAR ((double) rig.report()["cutL"], 900.0, 0.01);
}

// Free running at LFO RATE: the phase moves rate / fs a sample, the cycle number counts the
// cycles, the cutoff swings DEPTH octaves either side of FREQUENCY.
TEST (AfilterModulation, TheFreeLfoRunsAtItsRate)
{
    Rig rig;
    rig[afilter::rateIndex] = 4.0f;
    rig[afilter::depthIndex] = 1.0f;
    const auto t = traced (rig, silence (rig.fs, 2.0));
    double lo = 1e9, hi = 0.0;
    for (size_t i = 0; i < t.reports.size(); ++i)
    {
        const auto& r = t.reports[i];
        const double time = (double) t.at[i] / rig.fs;
        ASSERT_LT (phaseGap ((double) r["lfoPh"], 4.0 * time), 1e-6) << time;
        ASSERT_EQ ((int) r["lfoN"], (int) std::lround (4.0 * time - (double) r["lfoPh"])) << time;
        EXPECT_FLOAT_EQ ((float) (double) r["rate"], 4.0f);
        lo = std::min (lo, (double) r["cutL"]);
        hi = std::max (hi, (double) r["cutL"]);
    }
    EXPECT_NEAR (lo, 450.0, 1.0);
    EXPECT_NEAR (hi, 1800.0, 4.0);
}

// Synced to a playing song the phase is the song's, 41 samples back (where the sound reaches the
// filter), so a bar always starts at the same point of the cycle: at every block, for a tempo and
// position the host gives, and with the cycle number counting cycles of the song.
TEST (AfilterModulation, TheSyncedLfoFollowsTheSongPosition)
{
    struct Case
    {
        int div;
        double beats, bpm, ppq;
    };
    const Case cases[] = { { 4, 1.0, 90.0, 10.3 }, { 2, 4.0, 133.0, 61.9 }, { 6, 1.0 / 3.0, 174.0, 3.0 } };
    for (const auto& c : cases)
    {
        Rig rig;
        rig[afilter::syncIndex] = 1.0f;
        rig[afilter::divIndex] = (float) c.div;
        rig[afilter::depthIndex] = 1.0f;
        rig.host.playing = rig.host.hasPosition = rig.host.hasBpm = true;
        rig.host.bpm = c.bpm;
        rig.host.ppq = c.ppq;
        const auto t = traced (rig, silence (rig.fs, 1.0));
        for (size_t i = 0; i < t.reports.size(); ++i)
        {
            const auto& r = t.reports[i];
            const double song = (c.ppq + (t.at[i] - 41.0) / rig.fs * c.bpm / 60.0) / c.beats;
            ASSERT_LT (phaseGap ((double) r["lfoPh"], song), 1e-6) << c.div << " at " << t.at[i];
            ASSERT_EQ ((int) r["lfoN"], (int) std::lround (song - (double) r["lfoPh"])) << c.div << " at " << t.at[i];
        }
        EXPECT_NEAR ((double) t.reports.back()["rate"], c.bpm / 60.0 / c.beats, 1e-4);
    }
}

// With Sync on and the song stopped the LFO runs free at the tempo's rate, the host's when it has
// one, else TEMPO's; when the transport starts the phase jumps to the song's but the LFO value
// does not: the difference fades out over a few milliseconds.
TEST (AfilterModulation, TheSongTakesTheLfoOverWithoutAJump)
{
    Rig rig;
    rig[afilter::syncIndex] = 1.0f;
    rig[afilter::depthIndex] = 1.0f;
    rig[afilter::tempoIndex] = 100.0f;
    rig.run (silence (rig.fs, 0.1), 128);
    EXPECT_NEAR ((double) rig.report()["rate"], 100.0 / 60.0, 1e-4);
    rig.host.hasBpm = true;
    rig.host.bpm = 150.0;
    const auto free = traced (rig, silence (rig.fs, 0.3));
    EXPECT_NEAR ((double) free.reports.back()["rate"], 2.5, 1e-4);
    const double before = (double) free.reports.back()["lfoL"];
    const double phaseBefore = (double) free.reports.back()["lfoPh"];

    rig.host.playing = rig.host.hasPosition = true;
    const double ppq0 = 7.0 + frac (phaseBefore + 0.5); // half a cycle away from where the LFO stands
    rig.host.ppq = ppq0;
    // One sample a block, so that every sample's LFO value is seen.
    const auto locked = traced (rig, silence (rig.fs, 0.05), 1);
    const double song = ppq0 + (1.0 - 41.0) / rig.fs * 2.5;
    EXPECT_LT (phaseGap ((double) locked.reports.front()["lfoPh"], song), 1e-6);
    EXPECT_LT (largestLfoStep (locked, before), 0.01);
    rig.run (silence (rig.fs, 0.1));
    const auto last = rig.report();
    EXPECT_NEAR ((double) last["lfoL"], std::sin (2.0 * aftest::pi * ((double) last["lfoPh"] - 2.5 / rig.fs)), 1e-4);
}

// A new LFO shape takes over without a jump in the cutoff; after a few milliseconds it is the new
// shape's value.
TEST (AfilterModulation, ChangingTheShapeDoesNotJump)
{
    for (int shape = 1; shape < 7; ++shape)
    {
        Rig rig;
        rig[afilter::rateIndex] = 0.7f;
        rig[afilter::depthIndex] = 2.0f;
        rig.run (silence (rig.fs, 0.4), 128);
        const double before = (double) rig.report()["lfoL"];
        rig[afilter::shapeIndex] = (float) shape;
        const auto t = traced (rig, silence (rig.fs, 0.03), 1);
        EXPECT_LT (largestLfoStep (t, before), 0.01) << shape;
        rig.run (silence (rig.fs, 0.1));
        const auto r = rig.report();
        const double settled = (double) r["lfoL"];
        const double ph = (double) r["lfoPh"];
        if (shape == 4)
        {
            EXPECT_NEAR (settled, 1.0, 1e-4) << "square";
        }
        else if (shape == 1)
        {
            EXPECT_NEAR (settled, 1.0 - 4.0 * std::abs (frac (ph + 0.25) - 0.5), 1e-3) << "tri";
        }
        else if (shape == 2)
        {
            EXPECT_NEAR (settled, -1.0 + 2.0 * ph / (1.0 - 0.0014), 1e-3) << "saw up";
        }
    }
}

// S&H holds one level per cycle and Drift passes through the same levels at each cycle's start:
// the same repeatable sequence the page draws.
TEST (AfilterModulation, SampleAndHoldRepeatsItsLevels)
{
    const std::map<int, double> levels = { { 0, 0.1467951601371169 }, { 1, 0.1767875454388559 },
                                           { 2, 0.4082674658857286 }, { 3, 0.8555258302949369 } };
    for (int shape : { 5, 6 })
    {
        Rig rig;
        rig[afilter::shapeIndex] = (float) shape;
        rig[afilter::rateIndex] = 10.0f;
        rig[afilter::depthIndex] = 1.0f;
        rig[afilter::phaseIndex] = 0.0f;
        const auto t = traced (rig, silence (rig.fs, 0.4), 16);
        int checked = 0;
        for (const auto& r : t.reports)
        {
            const double ph = (double) r["lfoPh"];
            const auto it = levels.find ((int) r["lfoN"]);
            if (it == levels.end())
                continue;
            if (shape == 5 && ph > 0.05)
            {
                EXPECT_NEAR ((double) r["lfoL"], it->second, 1e-6);
                ++checked;
            }
            if (shape == 6 && ph < 0.003)
            {
                EXPECT_NEAR ((double) r["lfoL"], it->second, 1e-4);
                ++checked;
            }
        }
        EXPECT_GE (checked, 3) << shape;
    }
}

// LFO PHASE 0 keeps the right channel on the left's LFO; any other value shifts it by that part of
// a cycle.
TEST (AfilterModulation, TheRightChannelIsShiftedByThePhase)
{
    for (double deg : { 0.0, 90.0, 180.0 })
    {
        Rig rig;
        rig[afilter::depthIndex] = 1.0f;
        rig[afilter::rateIndex] = 3.0f;
        rig[afilter::phaseIndex] = (float) deg;
        const auto t = traced (rig, silence (rig.fs, 0.5));
        for (const auto& r : t.reports)
        {
            const double ph = (double) r["lfoPh"] - 3.0 / rig.fs;
            ASSERT_NEAR ((double) r["lfoR"], std::sin (2.0 * aftest::pi * (ph + deg / 360.0)), 1e-4) << deg;
            if (deg == 0.0)
            {
                ASSERT_EQ ((double) r["cutL"], (double) r["cutR"]);
            }
        }
    }
}
