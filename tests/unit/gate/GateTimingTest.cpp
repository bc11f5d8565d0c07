// The gate's movements measured on its output: the wake fade, ATTACK against the look-ahead,
// HOLD and RELEASE after the level falls, the hysteresis band, the floor, and the delay.

#include "GateRig.h"
#include "Signals.h"

#include <gtest/gtest.h>

using gatetest::Rig;

// A quiet signal from the start: the sound fades in over 4 ms (192 samples) and then sits at
// the rest gain: the floor for a gate, unity for a ducker.
TEST (GateTiming, QuietInputWakesAtTheRestGain)
{
    const struct { int mode; double rest; } cases[] = { { 0, 0.01 }, { 2, 1.0 } };
    for (const auto& c : cases)
    {
        Rig rig;
        rig[gate::modeIndex] = (float) c.mode;
        rig[gate::lookIndex] = 0.0f;
        const auto in = gatetest::toneSteps ({ { 4800, -50.0 } });
        const auto out = rig.run (in).l;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const double wake = std::min (1.0, (double) (i + 1) / 192.0);
            ASSERT_NEAR (out[i], in[i] * c.rest * wake, 1e-9) << "mode " << c.mode << " sample " << i;
        }
    }
}

// A step from -60 dB to full scale: the gain climbs from the floor in a straight line over
// ATTACK, and with 2 ms of look-ahead a short attack is over before the step leaves the delay.
TEST (GateTiming, AttackRampsTheGainUpInAStraightLine)
{
    const struct { float attack; int topAt; } cases[] = { { 0.1f, 5 }, { 1.0f, 48 }, { 10.0f, 480 } };
    for (const auto& c : cases)
    {
        Rig rig;
        rig[gate::attackIndex] = c.attack;
        const int lat = 96, onset = 4800;
        const auto in = gatetest::join ({ gatetest::level (onset, 0.001), gatetest::level (4800, 1.0) });
        const auto out = rig.run (in).l;
        const auto g = gatetest::gainOf (in, out, lat);

        EXPECT_NEAR (g[(size_t) onset - 1], 0.01, 1e-6);
        const double stepA = 0.99 / (c.attack * 48.0);
        int top = -1;
        for (int k = 0; k < 1000 && top < 0; ++k)
        {
            if (g[(size_t) (onset + k)] >= 1.0 - 1e-6)
                top = k + 1;
            else
                ASSERT_NEAR (g[(size_t) (onset + k)], 0.01 + (k + 1) * stepA, 1e-5) << c.attack << " ms, sample " << k;
        }
        EXPECT_GE (top, c.topAt) << c.attack;
        EXPECT_LE (top, c.topAt + 1) << c.attack;
    }

    // The 0.1 ms attack is done long before the step comes out of the 96-sample delay.
    Rig rig;
    const auto in = gatetest::join ({ gatetest::level (4800, 0.0), gatetest::level (4800, 1.0) });
    const auto out = rig.run (in).l;
    for (size_t t = 4800 + 96; t < out.size(); ++t)
        ASSERT_EQ (out[t], 1.0f) << t;
}

// After a loud stretch the level falls: the gate stays open for HOLD (at least the detector's
// 5 ms) counted from where the fall leaves the look-ahead delay, then closes in a straight line
// in dB over RELEASE down to the floor.
TEST (GateTiming, HoldThenReleaseAfterTheLevelFalls)
{
    const struct { float hold, release, look; } cases[] = {
        { 60.0f, 180.0f, 2.0f }, { 1.0f, 100.0f, 0.0f }, { 500.0f, 50.0f, 2.0f }, { 5.0f, 400.0f, 10.0f },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig[gate::holdIndex] = c.hold;
        rig[gate::releaseIndex] = c.release;
        rig[gate::lookIndex] = c.look;
        const int lat = (int) std::lround (c.look * 48.0);
        const int drop = 9600;
        const int holdN = std::max (240, (int) std::lround (c.hold * 48.0));
        const int Rs = (int) std::lround (c.release * 48.0);
        const auto in = gatetest::join ({ gatetest::level (drop, 0.5), gatetest::level (holdN + Rs + 9600, 0.001) });
        const auto g = gatetest::gainOf (in, rig.run (in).l, lat);

        const size_t close = (size_t) (drop + lat + holdN);
        for (size_t t = (size_t) drop + 1000; t < close; ++t)
            ASSERT_NEAR (g[t], 1.0, 1e-6) << c.hold << " ms hold, sample " << t;
        EXPECT_LT (g[close], 1.0 - 1e-6) << c.hold;
        for (int m : { Rs / 4 - 1, Rs / 2 - 1, Rs - 2 })
            EXPECT_NEAR (gatetest::dB (g[close + (size_t) m]), -40.0 * (m + 1) / Rs, 0.01) << c.release << " ms, +" << m;
        EXPECT_NEAR (gatetest::dB (g[close + (size_t) Rs + 10]), -40.0, 0.001) << c.release;
        EXPECT_NEAR (gatetest::dB (g.back()), -40.0, 0.001) << c.release;
    }
}

// Opened by a tone at -20 dB (THRESHOLD -26) that then falls: it stays open while the tone is
// above threshold less HYSTERESIS, and closes below that line.
TEST (GateTiming, HysteresisKeepsItOpenAboveTheCloseLine)
{
    const struct { float hyst; double after; bool open; } cases[] = {
        { 4.0f, -28.0, true }, { 0.0f, -28.0, false }, { 4.0f, -31.0, false }, { 12.0f, -37.0, true }, { 12.0f, -39.0, false },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig[gate::hystIndex] = c.hyst;
        const auto in = gatetest::toneSteps ({ { 9600, -20.0 }, { 48000, c.after } });
        const auto out = rig.run (in).l;
        const double db = gatetest::levelDb (in, out, in.size() - 9600, in.size(), 96);
        EXPECT_NEAR (db, c.open ? 0.0 : -40.0, 0.01) << "hyst " << c.hyst << ", " << c.after << " dB";
    }
}

// RANGE sets the floor's depth; a move of it glides (20 ms), so the floor never jumps.
TEST (GateTiming, RangeIsTheFloorAndGlides)
{
    for (float range : { 0.0f, 20.0f, 40.0f, 80.0f })
    {
        Rig rig;
        rig[gate::rangeIndex] = range;
        const auto in = gatetest::toneSteps ({ { 48000, -50.0 } });
        const auto out = rig.run (in).l;
        EXPECT_NEAR (gatetest::levelDb (in, out, 24000, 48000, 96), -range, 0.01) << range;
    }

    Rig rig;
    const auto in = gatetest::level (48000, 0.001);
    rig.run (std::vector<float> (in.begin(), in.begin() + 24000));
    rig[gate::rangeIndex] = 20.0f;
    const auto then = rig.run (std::vector<float> (in.begin() + 24000, in.end())).l;
    double biggest = 0.0;
    for (size_t t = 1; t < then.size(); ++t)
        biggest = std::max (biggest, std::abs (gatetest::dB (then[t] / 0.001) - gatetest::dB (then[t - 1] / 0.001)));
    EXPECT_LT (biggest, 0.05); // dB per sample: no step
    // Eight chunks of 128 into a 20 ms glide.
    EXPECT_NEAR (gatetest::dB (then[1023] / 0.001), -20.0 - 20.0 * std::exp (-1024.0 / 960.0), 0.01);
    EXPECT_NEAR (gatetest::dB (then.back() / 0.001), -20.0, 0.001);
}

// LOOKAHEAD is the latency, rounded to the nearest sample (halves to even); the sound comes out
// that much later, sample for sample.
TEST (GateTiming, LookAheadIsTheDelay)
{
    const struct { double fs; float look; int samples; } cases[] = {
        { 48000.0, 0.0f, 0 }, { 48000.0, 2.0f, 96 }, { 48000.0, 10.0f, 480 },
        { 44100.0, 2.0f, 88 }, { 8000.0, 0.0625f, 0 }, { 8000.0, 0.1875f, 2 },
    };
    for (const auto& c : cases)
    {
        Rig rig (c.fs);
        rig[gate::lookIndex] = c.look;
        rig[gate::rangeIndex] = 0.0f; // open whatever the key says
        EXPECT_EQ (rig.eng.update (rig.p.data()), c.samples) << c.fs << " " << c.look;
        rig.updated = true;
        auto in = testsig::noise (8000, 0.5f, 3);
        const auto out = rig.run (in).l;
        for (size_t t = 2000; t < in.size(); ++t)
            ASSERT_EQ (out[t], in[t - (size_t) c.samples]) << c.fs << " " << c.look << " at " << t;
        EXPECT_EQ ((int) rig.report()["latency"], c.samples);
    }
}
