// Hiss, hum and their silence gate, crosstalk between the tracks, and the automatic gain.

#include "TapeRig.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

using tapetest::Rig;

namespace
{
constexpr double fs = 48000.0;

/** The same run with the machine's noise on and off: what noise adds, exactly (hiss and hum
    are added after the tape, and everything else is the same). */
tapetest::Stereo noiseOf (Rig& on, Rig& off, const std::vector<float>& in)
{
    on[tape::noiseIndex] = 1.0f;
    off[tape::noiseIndex] = 0.0f;
    auto a = on.run (in);
    const auto b = off.run (in);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a.l[i] -= b.l[i];
        a.r[i] -= b.r[i];
    }
    return a;
}

/** Mean power density (dB) of x[from, from + 2^14) between f0 and f1. */
double bandDb (const std::vector<float>& x, size_t from, double f0, double f1)
{
    constexpr int order = 14, n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> buf (2 * n, 0.0f);
    for (int i = 0; i < n; ++i)
        buf[(size_t) i] = x[from + (size_t) i] * (float) (0.5 - 0.5 * std::cos (2.0 * tapetest::pi * i / n));
    fft.performFrequencyOnlyForwardTransform (buf.data());
    double s = 0.0;
    int count = 0;
    for (int k = (int) (f0 * n / fs); k <= (int) (f1 * n / fs); ++k, ++count)
        s += (double) buf[(size_t) k] * buf[(size_t) k];
    return 10.0 * std::log10 (s / count);
}

/** RMS (dB) of x[from, from + 2^14) between 20 Hz and 20 kHz. */
double inBandDb (const std::vector<float>& x, size_t from)
{
    constexpr double n = 1 << 14;
    const int bins = (int) (20000.0 * n / fs) - (int) (20.0 * n / fs) + 1;
    // Hann window power 3/8; both halves of the spectrum.
    return bandDb (x, from, 20.0, 20000.0) + 10.0 * std::log10 (2.0 * bins / (n * n * 0.375));
}

Rig machine (float m, float speed = 1.0f)
{
    Rig rig (fs);
    rig[tape::machineIndex] = m;
    rig[tape::speedIndex] = speed;
    rig[tape::autoIndex] = 0.0f;
    rig[tape::inputIndex] = 0.0f;
    return rig;
}
} // namespace

// Hiss at the machine's figure (HISS moves it, hotter saturation lowers it against the
// signal), lifted at the top by the standard's shelf, different on the two tracks; the report
// carries the level.
TEST (TapeNoise, HissLevelAndSpectrum)
{
    struct Case
    {
        float machine, speed, hiss, sat, high;
        double level; // dB re full scale, 20 Hz - 20 kHz
    };
    // The hiss is laid down before the head: on slow tape its losses take the lifted top, so
    // that case is measured with HF LOSS 0.
    const Case cases[] = {
        { 0, 1, 0, 50, 100, -83.0 },
        { 3, 1, 0, 50, 100, -66.0 },
        { 3, 0, 0, 50, 0, -63.0 },
        { 1, 2, 10, 50, 100, -80.0 },
        { 0, 1, 20, 100, 100, -71.0 },
    };
    const auto in = tapetest::sine (30.0, fs, 48000 * 2, 0.001); // sound enough to keep hiss on
    for (const auto& c : cases)
    {
        Rig on = machine (c.machine, c.speed), off = machine (c.machine, c.speed);
        for (Rig* r : { &on, &off })
        {
            (*r)[tape::hissIndex] = c.hiss;
            (*r)[tape::satIndex] = c.sat;
            (*r)[tape::highIndex] = c.high;
        }
        const auto n = noiseOf (on, off, in);
        const double got = inBandDb (n.l, 48000);
        EXPECT_NEAR (got, c.level, 2.5) << c.machine << " " << c.speed << " " << c.hiss;
        EXPECT_NEAR ((double) on.report()["hiss"], c.level, 0.01) << c.machine;
        EXPECT_GT (bandDb (n.l, 48000, 12000.0, 18000.0), bandDb (n.l, 48000, 200.0, 800.0) + 3.0) << c.machine;
        double same = 0.0;
        for (size_t i = 48000; i < 96000; ++i)
            same += (double) n.l[i] * n.r[i];
        EXPECT_LT (std::abs (same) / 48000.0, 0.1 * std::pow (10.0, c.level / 10.0)) << c.machine;
    }
}

// With the input silent for more than two seconds hiss and hum glide out; the first louder
// sample brings them back.
TEST (TapeNoise, SilenceGatesNoise)
{
    Rig on = machine (0), off = machine (0);
    for (Rig* r : { &on, &off })
    {
        (*r)[tape::hissIndex] = 20.0f;
        (*r)[tape::humIndex] = -60.0f;
    }
    std::vector<float> in ((size_t) (fs * 4), 0.0f);
    in[1000] = 0.01f;
    for (size_t i = (size_t) (3.5 * fs); i < in.size(); ++i)
        in[i] = 0.001f * (float) std::sin (2.0 * tapetest::pi * 30.0 * (double) i / fs);
    const auto n = noiseOf (on, off, in);
    EXPECT_GT (tapetest::rmsDb (n.l, (size_t) (0.5 * fs), (size_t) (1.5 * fs)), -70.0);
    // Two seconds after the click plus the glide and the head filter's delay: silent.
    EXPECT_LT (tapetest::rmsDb (n.l, (size_t) (2.2 * fs), (size_t) (3.4 * fs)), -140.0);
    EXPECT_GT (tapetest::rmsDb (n.l, (size_t) (3.6 * fs), (size_t) (4.0 * fs)), -70.0);
}

// HUM -40 dB: the mains with 0.4 of its second and 0.2 of its third harmonic, the same on both
// tracks; 60 Hz for NAB, 50 Hz for IEC.
TEST (TapeNoise, HumFollowsTheStandard)
{
    for (float eq : { 0.0f, 1.0f })
    {
        Rig on = machine (0), off = machine (0);
        for (Rig* r : { &on, &off })
        {
            (*r)[tape::humIndex] = -40.0f;
            (*r)[tape::hissIndex] = -40.0f;
            (*r)[tape::eqIndex] = eq;
        }
        const auto n = noiseOf (on, off, tapetest::sine (1000.0, fs, 96000, 0.01));
        const double mains = eq == 1.0f ? 50.0 : 60.0;
        const double a1 = tapetest::amplitudeAt (n.l, mains, fs, 48000, 96000);
        // The hum passes the head's bump region: its harmonics keep their ratio within a dB.
        EXPECT_NEAR (tapetest::dB (a1), -40.0, 2.5) << eq;
        EXPECT_NEAR (tapetest::dB (tapetest::amplitudeAt (n.l, 2 * mains, fs, 48000, 96000) / a1), tapetest::dB (0.4), 1.5);
        EXPECT_NEAR (tapetest::dB (tapetest::amplitudeAt (n.l, 3 * mains, fs, 48000, 96000) / a1), tapetest::dB (0.2), 1.5);
        EXPECT_LT (tapetest::amplitudeAt (n.l, eq == 1.0f ? 60.0 : 50.0, fs, 48000, 96000), 0.05 * a1);
        for (size_t i = 48000; i < 96000; ++i)
            ASSERT_NEAR (n.l[i], n.r[i], 1e-4f);
    }
}

// CROSSTALK -20 dB: a left-only tone shows up on the right at about -20 dB at the bottom and
// about -30 dB at the top.
TEST (TapeNoise, CrosstalkIsStrongerAtTheBottom)
{
    for (const auto& [f, expected] : { std::pair { 100.0, -20.0 }, std::pair { 10000.0, -30.5 } })
    {
        Rig rig = machine (0);
        rig[tape::xtalkIndex] = -20.0f;
        rig[tape::wowIndex] = 0.0f;
        rig[tape::flutterIndex] = 0.0f;
        tapetest::Stereo in { tapetest::sine (f, fs, 48000, 0.01), std::vector<float> (48000, 0.0f) };
        const auto out = rig.run (in);
        const double l = tapetest::amplitudeAt (out.l, f, fs, 24000, 48000);
        const double r = tapetest::amplitudeAt (out.r, f, fs, 24000, 48000);
        EXPECT_NEAR (tapetest::dB (r / l), expected, 1.0) << f;
    }
}

// Automatic gain on: INPUT is taken off again and the tape's squeeze made up, so a sine comes
// out at the dry input's level (reported as "ag" and "sq"); off, the output follows INPUT less
// what the tape squeezes.
TEST (TapeNoise, AutomaticGainKeepsTheLevel)
{
    for (float input : { -6.0f, 12.0f, 24.0f })
    {
        Rig autoOn (fs), autoOff (fs);
        for (Rig* r : { &autoOn, &autoOff })
        {
            (*r)[tape::inputIndex] = input;
            (*r)[tape::wowIndex] = 0.0f;
            (*r)[tape::flutterIndex] = 0.0f;
        }
        autoOff[tape::autoIndex] = 0.0f;
        const auto in = tapetest::sine (1000.0, fs, 48000 * 4, tapetest::refPeak);
        const auto on = autoOn.run (in);
        const auto off = autoOff.run (in);
        const double inDb = tapetest::rmsDb (in, 96000, 192000);
        EXPECT_NEAR (tapetest::rmsDb (on.l, 96000, 192000), inDb, 0.5) << input;
        const double offGain = tapetest::rmsDb (off.l, 96000, 192000) - inDb;
        EXPECT_LE (offGain, input + 0.5) << input;
        EXPECT_GT (offGain, input - (input > 20.0f ? 12.0 : 4.0)) << input;
        const auto r = autoOn.report();
        EXPECT_NEAR ((double) r["ag"], -input + (double) r["sq"], 1.0) << input;
        if (input > 20.0f)
        {
            EXPECT_GT ((double) r["sq"], 2.0);
        }
    }
}

// While the transport is not at full speed the automatic gain's measures stand still: a stop
// and restart under a steady sine leaves the gain where it was, and the sine comes back at its
// level.
TEST (TapeNoise, AutomaticGainHoldsThroughAStop)
{
    Rig rig (fs);
    rig[tape::wowIndex] = 0.0f;
    rig[tape::flutterIndex] = 0.0f;
    const auto second = tapetest::sine (1000.0, fs, 48000, tapetest::refPeak);
    const auto before = rig.run (second);
    const double agBefore = (double) rig.report()["ag"];
    rig[tape::stopIndex] = 1.0f;
    rig.run (second);
    rig.run (second);
    rig[tape::stopIndex] = 0.0f;
    rig.run (tapetest::sine (1000.0, fs, 24000, tapetest::refPeak));
    EXPECT_NEAR ((double) rig.report()["ag"], agBefore, 0.2);
    const auto after = rig.run (second);
    EXPECT_NEAR (tapetest::rmsDb (after.l, 0, 48000), tapetest::rmsDb (before.l, 24000, 48000), 0.3);
}

TEST (TapeNoise, HissAndHumKeepTheMachineAwakeUntilTheirGateClosesThenItSleeps)
{
    struct Row
    {
        const char* name;
        float hiss, hum;
    };
    const Row rows[] = { { "hiss", 0.0f, -100.0f }, { "hum", -40.0f, -40.0f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Rig rig (fs, false);
        rig[tape::hissIndex] = row.hiss;
        rig[tape::humIndex] = row.hum;
        const int second = (int) fs;
        rig.run (tapetest::sine (440.0, fs, second, 0.3));
        // Within the gate's two seconds the noise goes on after the sound, and the machine runs.
        const auto soon = rig.run (std::vector<float> ((size_t) (3 * second / 2), 0.0f));
        EXPECT_FALSE (rig.eng->isAsleep());
        EXPECT_GT (tapetest::rmsDb (soon.l, (size_t) second, soon.size()), -110.0);
        // Once the gate has closed and the tape has run blank, it sleeps, and nothing is heard.
        const auto later = rig.run (std::vector<float> ((size_t) (4 * second), 0.0f));
        EXPECT_TRUE (rig.eng->isAsleep());
        EXPECT_EQ (testsig::rms (later.l.data() + 3 * second, second), 0.0);
    }
}

TEST (TapeNoise, TheReportKeepsComingAsleepAsFromAMachineThatNeverSleeps)
{
    // Worn, so the wobble, the drop-outs and the meters all move through the silence.
    Rig dozing (fs, false), awake (fs, false);
    for (Rig* r : { &dozing, &awake })
    {
        (*r)[tape::machineIndex] = 3.0f;
        (*r)[tape::dropIndex] = 100.0f;
        (*r)[tape::wowIndex] = 300.0f;
    }
    awake.eng->allowSleep (false);
    const int second = (int) fs;
    const auto same = [&] (const char* when) {
        const auto a = dozing.report(), b = awake.report();
        for (const char* key : { "vuL", "vuR", "pkT", "sq", "ag", "wf", "wfR", "sp", "pos", "drop", "hiss" })
            EXPECT_EQ ((double) a[key], (double) b[key]) << key << " " << when;
    };
    for (Rig* r : { &dozing, &awake })
        r->run (tapetest::sine (440.0, fs, second, 0.3));
    same ("after the sound");
    bool slept = false;
    for (int s = 0; s < 16; ++s)
    {
        for (Rig* r : { &dozing, &awake })
            r->run (std::vector<float> ((size_t) (second / 2), 0.0f));
        same ("in the silence");
        slept = slept || dozing.eng->isAsleep();
    }
    EXPECT_TRUE (slept);
    for (Rig* r : { &dozing, &awake })
        r->run (tapetest::sine (440.0, fs, second / 2, 0.3));
    same ("after waking");
}
