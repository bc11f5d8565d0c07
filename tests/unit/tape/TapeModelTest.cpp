// The tape and its head: quiet sound passes at unity, harmonics grow with level and with the
// machine's character, the bias changes distortion and top, the head's response per machine
// and speed, print-through, and a square wave driven hard stays bounded.

#include "TapeRig.h"

#include <gtest/gtest.h>

using tapetest::Rig;

namespace
{
constexpr double fs = 48000.0;

/** A still machine (no wobble), automatic gain off. */
Rig still (float machine = 0.0f, float speed = 1.0f)
{
    Rig rig (fs);
    rig[tape::machineIndex] = machine;
    rig[tape::speedIndex] = speed;
    rig[tape::wowIndex] = 0.0f;
    rig[tape::flutterIndex] = 0.0f;
    rig[tape::autoIndex] = 0.0f;
    rig[tape::inputIndex] = 0.0f;
    return rig;
}

/** Second and third harmonic of a 1 kHz sine of peak amp, in dB re the fundamental. */
struct Harmonics
{
    double h2, h3, gain;
};

Harmonics harmonics (Rig& rig, double amp)
{
    const auto in = tapetest::sine (1000.0, fs, 48000, amp);
    const auto out = rig.run (in);
    const double a1 = tapetest::amplitudeAt (out.l, 1000.0, fs, 24000, 48000);
    return { tapetest::dB (tapetest::amplitudeAt (out.l, 2000.0, fs, 24000, 48000) / a1),
             tapetest::dB (tapetest::amplitudeAt (out.l, 3000.0, fs, 24000, 48000) / a1), tapetest::dB (a1 / amp) };
}
} // namespace

// A quiet sine comes back at its level on every machine, and the same at 44.1 and 96 kHz.
TEST (TapeModel, QuietSoundPassesAtUnity)
{
    for (float machine : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        Rig rig = still (machine);
        EXPECT_NEAR (harmonics (rig, 0.01).gain, 0.0, 0.5) << machine;
    }
    for (double rate : { 44100.0, 96000.0 })
    {
        Rig rig (rate);
        rig[tape::wowIndex] = 0.0f;
        rig[tape::flutterIndex] = 0.0f;
        rig[tape::autoIndex] = 0.0f;
        rig[tape::inputIndex] = 0.0f;
        const int lat = rig.latency();
        const auto in = tapetest::sine (1000.0, rate, (int) rate, 0.01);
        const auto out = rig.run (in);
        EXPECT_NEAR (tapetest::gainAt (in, out.l, 1000.0, rate, (size_t) rate / 2, (size_t) rate, lat), 0.0, 0.5) << rate;
    }
}

// Harmonics grow with level; the studio machine's are odd, the tube electronics add even ones.
TEST (TapeModel, HarmonicsGrowWithLevel)
{
    Rig studio = still (0.0f);
    const auto quiet = harmonics (studio, 0.01);
    const auto ref = harmonics (studio, tapetest::refPeak);
    const auto hot = harmonics (studio, 0.7);
    EXPECT_LT (quiet.h3, -50.0);
    EXPECT_GT (ref.h3, quiet.h3 + 15.0);
    EXPECT_GT (hot.h3, ref.h3 + 10.0);
    EXPECT_LT (hot.gain, ref.gain - 1.0); // the tape squeezes
    EXPECT_LT (hot.h2, -60.0);

    Rig tube = still (2.0f);
    const auto tubeRef = harmonics (tube, tapetest::refPeak);
    EXPECT_GT (tubeRef.h2, -45.0);
    EXPECT_GT (tubeRef.h2, ref.h2 + 20.0);
}

// SATURATION moves the tape hotter: more third harmonic at the same input.
TEST (TapeModel, SaturationDrivesTheTapeHotter)
{
    double last = -200.0;
    for (float sat : { 0.0f, 50.0f, 100.0f })
    {
        Rig rig = still();
        rig[tape::satIndex] = sat;
        const auto h = harmonics (rig, tapetest::refPeak);
        EXPECT_GT (h.h3, last + 3.0) << sat;
        last = h.h3;
    }
}

// BIAS 0 leaves the loop open: strong crossover distortion on quiet sound. BIAS 200 is duller
// at the top (the tilt) and saturates less.
TEST (TapeModel, BiasShapesDistortionAndTop)
{
    Rig aligned = still();
    Rig none = still();
    none[tape::biasIndex] = 0.0f;
    EXPECT_GT (harmonics (none, 0.01).h3, harmonics (aligned, 0.01).h3 + 20.0);

    Rig over = still();
    over[tape::biasIndex] = 200.0f;
    Rig al2 = still();
    EXPECT_LT (harmonics (over, tapetest::refPeak).h3, harmonics (al2, tapetest::refPeak).h3 - 2.0);

    const auto top = [] (float bias)
    {
        Rig rig = still();
        rig[tape::biasIndex] = bias;
        const int lat = rig.latency();
        const auto in = tapetest::sine (10000.0, fs, 48000, 0.005);
        return tapetest::gainAt (in, rig.run (in).l, 10000.0, fs, 24000, 48000, lat);
    };
    EXPECT_NEAR (top (200.0f) - top (100.0f), -6.0, 1.5);
}

// The head's response per machine and speed: the bump lifts the low end around its frequency,
// the low cut takes the very bottom, and the gap, spacing and coating take the top, far more on
// slow tape. HF LOSS 0 is flat.
TEST (TapeModel, HeadResponsePerMachineAndSpeed)
{
    struct Case
    {
        float machine, speed, high;
        double f, lo, hi; // gain at f in dB within [lo, hi]
    };
    const Case cases[] = {
        { 0, 1, 100, 55.0, 0.8, 2.0 },       // studio bump at 55 Hz, 1.5 dB
        { 2, 1, 100, 65.0, 1.6, 3.2 },       // tube bump, 2.6 dB
        { 3, 1, 100, 90.0, 1.0, 2.6 },       // cassette bump at 90 Hz
        { 0, 1, 100, 8.0, -30.0, -3.0 },     // the low cut
        { 0, 2, 100, 15000.0, -1.5, 0.5 },   // 30 ips: almost flat
        { 0, 0, 100, 15000.0, -6.0, -0.5 },  // 7.5 ips: duller
        { 3, 0, 100, 10000.0, -4.2, -2.2 },  // cassette at 1.875 ips: 4.8 um waves lose 3.2 dB
        { 3, 0, 0, 10000.0, -1.0, 1.0 },     // no losses: flat
        { 3, 1, 100, 8000.0, -2.0, -0.3 },   // cassette at 3.75 ips
        { 3, 1, 300, 8000.0, -5.0, -3.0 },   // three times the losses: 4 dB
    };
    for (const auto& c : cases)
    {
        Rig rig = still (c.machine, c.speed);
        rig[tape::highIndex] = c.high;
        const int lat = rig.latency();
        const int n = 96000;
        const auto in = tapetest::sine (c.f, fs, n, 0.003);
        const auto out = rig.run (in);
        const double g = tapetest::gainAt (in, out.l, c.f, fs, 48000, 96000, lat);
        EXPECT_GE (g, c.lo) << c.machine << " " << c.speed << " " << c.f;
        EXPECT_LE (g, c.hi) << c.machine << " " << c.speed << " " << c.f;
    }
}

// PRINT-THROUGH -30 dB: a faint copy one turn of the reel later (0.55 s at 15 ips), heard at
// 1 kHz and far less at 100 Hz and 8 kHz.
TEST (TapeModel, PrintThroughEchoesOneReelTurnLater)
{
    const auto echo = [] (double f)
    {
        Rig rig = still();
        rig[tape::printIndex] = -30.0f;
        auto in = tapetest::sine (f, fs, 96000, 0.1);
        std::fill (in.begin() + 9600, in.end(), 0.0f);
        const auto out = rig.run (in);
        // The burst ran from 0 to 0.2 s; its echo from 0.55 s to 0.75 s.
        const size_t at = (size_t) (0.55 * fs) + 135 + 2400;
        return tapetest::dB (tapetest::amplitudeAt (out.l, f, fs, at, at + 4800) / 0.1);
    };
    const double mid = echo (1000.0);
    EXPECT_NEAR (mid, -30.0, 3.0);
    EXPECT_LT (echo (100.0), mid - 6.0);
    EXPECT_LT (echo (8000.0), mid - 6.0);
}

// A full-scale square wave with INPUT +24 dB stays bounded and finite on every machine.
TEST (TapeModel, HardSquareStaysBounded)
{
    for (float machine : { 0.0f, 1.0f, 2.0f, 3.0f })
    {
        Rig rig = still (machine);
        rig[tape::inputIndex] = 24.0f;
        rig[tape::wowIndex] = 400.0f;
        rig[tape::flutterIndex] = 400.0f;
        std::vector<float> in (48000);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = (i / 48) % 2 == 0 ? 1.0f : -1.0f;
        const auto out = rig.run (in);
        float peak = 0.0f;
        for (float v : out.l)
        {
            ASSERT_TRUE (std::isfinite (v));
            peak = std::max (peak, std::abs (v));
        }
        EXPECT_LT (peak, 64.0f) << machine;
        EXPECT_GT (peak, 0.2f) << machine;
    }
}
