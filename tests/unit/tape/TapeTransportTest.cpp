// The tape transport: the latency and how it follows the wobble, wow and flutter as the pitch
// modulation of a steady sine, the wobble width between the tracks, stops and drop-outs.

#include "TapeRig.h"

#include <gtest/gtest.h>

using tapetest::Rig;

// The latency is 111 samples of oversampler and head filter plus the room the wobble may need,
// in tiers of 0.5, 2, 8 and 25 ms.
TEST (TapeTransport, LatencyFollowsWowFlutterSpeedAndMachine)
{
    struct Case
    {
        double fs;
        float machine, speed, wow, flutter;
        int latency;
    };
    const Case cases[] = {
        { 48000.0, 0, 1, 100, 100, 135 },  // the defaults
        { 44100.0, 0, 1, 100, 100, 133 },
        { 96000.0, 0, 1, 100, 100, 159 },
        { 48000.0, 3, 1, 100, 100, 207 },  // cassette: 2 ms
        { 48000.0, 3, 0, 400, 400, 1311 }, // cassette at "7.5 ips", worn: 25 ms
        { 48000.0, 0, 1, 0, 0, 135 },
        { 48000.0, 2, 0, 400, 400, 495 },  // tube at 7.5 ips: 8 ms
    };
    for (const auto& c : cases)
    {
        Rig rig (c.fs);
        rig[tape::machineIndex] = c.machine;
        rig[tape::speedIndex] = c.speed;
        rig[tape::wowIndex] = c.wow;
        rig[tape::flutterIndex] = c.flutter;
        EXPECT_EQ (rig.latency(), c.latency) << c.fs << " " << c.machine << " " << c.speed << " " << c.wow;
    }
}

// Without wow and flutter the read point stands still: a small click comes out exactly the
// reported latency later, at every rate (the tape runs at eight times the rate below 70 kHz,
// four above, with the same total delay).
TEST (TapeTransport, StillTransportDelaysByTheLatency)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        Rig rig (fs);
        rig[tape::wowIndex] = 0.0f;
        rig[tape::flutterIndex] = 0.0f;
        rig[tape::autoIndex] = 0.0f;
        const int lat = rig.latency();
        std::vector<float> in ((size_t) fs, 0.0f);
        in[(size_t) (fs / 2)] = 0.02f;
        const auto out = rig.run (in);
        size_t at = 0;
        for (size_t i = 1; i < out.size(); ++i)
            if (std::abs (out.l[i]) > std::abs (out.l[at]))
                at = i;
        EXPECT_EQ ((int) at - (int) (fs / 2), lat) << fs;
        EXPECT_NEAR (out.l[at], 0.02f, 0.006f) << fs;
        EXPECT_EQ (out.l, out.r) << fs;
    }
}

// The latency follows the wobble while running: wearing a cassette out moves it to the 25 ms
// tier and a quiet sine comes back behind the new delay.
TEST (TapeTransport, LatencySwitchesWhileRunning)
{
    Rig rig;
    EXPECT_EQ (rig.latency(), 135);
    const auto tone = tapetest::sine (1000.0, 48000.0, 48000, 0.05);
    rig.run (tone);
    rig[tape::machineIndex] = 3.0f;
    rig[tape::speedIndex] = 0.0f;
    rig[tape::wowIndex] = 400.0f;
    rig[tape::flutterIndex] = 400.0f;
    const auto out = rig.run (tone);
    EXPECT_EQ (rig.eng->latency(), 1311);
    EXPECT_EQ ((int) rig.report()["latency"], 1311);
    EXPECT_GT (testsig::rms (out.l.data() + 24000, 24000), 0.01);
}

// Wow and flutter measured as the frequency modulation of a steady 1 kHz sine: the component
// at each rate is the machine's figure (scaled by the knob and the speed's depth), and the
// worn cassette wobbles several times more than the studio machine.
TEST (TapeTransport, WowAndFlutterModulateThePitch)
{
    struct Case
    {
        float machine, speed, wow, flutter;
        double rate, percent; // the modulation rate and its peak in percent of the pitch
    };
    const Case cases[] = {
        { 0, 1, 400, 0, 1.1, 4 * 0.03 },        // studio wow at 15 ips
        { 3, 1, 100, 0, 1.1, 0.25 },           // cassette wow
        { 3, 0, 100, 0, 0.55, 0.25 * 1.4 },    // cassette wow at "7.5 ips": slower, deeper
        { 0, 1, 0, 400, 8.5, 4 * 0.02 },       // studio flutter
        { 3, 2, 0, 100, 12.0, 0.15 * 0.75 },   // cassette flutter at "30 ips"
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig[tape::machineIndex] = c.machine;
        rig[tape::speedIndex] = c.speed;
        rig[tape::wowIndex] = c.wow;
        rig[tape::flutterIndex] = c.flutter;
        rig[tape::widthIndex] = 0.0f;
        const auto out = rig.run (tapetest::sine (1000.0, 48000.0, 48000 * 12, 0.05));
        const auto cr = tapetest::crossings (out.l, 48000.0, 48000);
        const double got = tapetest::modulationAt (cr, c.rate);
        EXPECT_NEAR (got, c.percent, 0.25 * c.percent) << c.machine << " " << c.speed << " " << c.rate;
        // Far from the rate there is much less.
        EXPECT_LT (tapetest::modulationAt (cr, c.rate * 1.7), 0.5 * c.percent) << c.machine << " " << c.rate;
    }
}

// WOBBLE WIDTH 0: both tracks wobble as one; at 100 % the common and differing parts are mixed
// at 45 degrees, so the tracks' pitches part.
TEST (TapeTransport, WobbleWidthPartsTheTracks)
{
    for (float width : { 0.0f, 100.0f })
    {
        Rig rig;
        rig[tape::machineIndex] = 3.0f;
        rig[tape::widthIndex] = width;
        const auto out = rig.run (tapetest::sine (1000.0, 48000.0, 48000 * 3, 0.05));
        double diff = 0.0;
        for (size_t i = 48000; i < out.size(); ++i)
            diff = std::max (diff, (double) std::abs (out.l[i] - out.r[i]));
        if (width == 0.0f)
            EXPECT_EQ (diff, 0.0);
        else
            EXPECT_GT (diff, 0.005);
    }
}

// Tape stop: the speed falls in STOP TIME while the sound slows and dies away; released, the
// speed is back in half that, and the late read point is crossfaded to the current one, so the
// sine returns at its level.
TEST (TapeTransport, StopAndStart)
{
    Rig rig;
    rig[tape::wowIndex] = 0.0f;
    rig[tape::flutterIndex] = 0.0f;
    rig[tape::autoIndex] = 0.0f;
    const auto tone = tapetest::sine (1000.0, 48000.0, 48000, 0.05);
    const auto before = rig.run (tone);
    const double level = testsig::rms (before.l.data() + 24000, 24000);
    rig.report();

    rig[tape::stopIndex] = 1.0f;
    const auto half = rig.run (tapetest::sine (1000.0, 48000.0, 19200, 0.05)); // 0.4 s
    auto r = rig.report();
    EXPECT_NEAR ((double) r["sp"], 0.5, 0.02);
    // Slowing down lowers the pitch.
    const auto cr = tapetest::crossings (half.l, 48000.0, 14400);
    EXPECT_LT (cr.f.back(), 700.0);
    const auto stopped = rig.run (tone);
    r = rig.report();
    EXPECT_EQ ((double) r["sp"], 0.0);
    EXPECT_LT (testsig::rms (stopped.l.data() + 24000, 24000), 1e-6);

    rig[tape::stopIndex] = 0.0f;
    const auto started = rig.run (tone);
    r = rig.report();
    EXPECT_EQ ((double) r["sp"], 1.0);
    // Up to speed in 0.4 s and crossfaded in 25 ms more: the second half is at its old level.
    EXPECT_NEAR (testsig::rms (started.l.data() + 24000, 24000), level, 0.02 * level);
    float jump = 0.0f;
    for (size_t i = 1; i < started.size(); ++i)
        jump = std::max (jump, std::abs (started.l[i] - started.l[i - 1]));
    EXPECT_LT (jump, 0.05f * 2.0f * (float) tapetest::pi * 1000.0f / 48000.0f * 3.0f);
}

// DROPOUTS 100: on average four drop-outs a second, 20 to 120 ms each, none deeper than about
// -16 dB; the report shows the one in progress.
TEST (TapeTransport, DropOutsAtFull)
{
    Rig rig;
    rig[tape::dropIndex] = 100.0f;
    rig[tape::wowIndex] = 0.0f;
    rig[tape::flutterIndex] = 0.0f;
    rig[tape::autoIndex] = 0.0f;
    const int seconds = 20;
    const auto out = rig.run (tapetest::sine (1000.0, 48000.0, 48000 * seconds, 0.05));
    // The level over each millisecond against the steady level.
    const double steady = 0.05 / std::sqrt (2.0);
    int drops = 0, longest = 0, run = 0;
    double deepest = 0.0;
    for (size_t i = 48000; i + 48 <= out.size(); i += 48)
    {
        const double d = tapetest::dB (testsig::rms (out.l.data() + i, 48) / steady);
        deepest = std::min (deepest, d);
        if (d < -1.0)
            ++run;
        else
        {
            if (run > 0)
                ++drops;
            longest = std::max (longest, run);
            run = 0;
        }
    }
    EXPECT_GE (drops, 2 * (seconds - 1));
    EXPECT_LE (drops, 7 * (seconds - 1));
    EXPECT_LE (longest, 120);
    EXPECT_GT (deepest, -17.5);
    EXPECT_LT (deepest, -8.0);
}

// A stopped machine sleeps on silence like a running one, and the reels start as if it never
// had: the speed comes back, the late read point is let go, the sound is the same.
TEST (TapeTransport, AStoppedMachineSleepsAndStartsAsOneThatNeverSlept)
{
    const double fs = 48000.0;
    const int second = (int) fs;
    Rig dozing (fs), awake (fs);
    for (Rig* r : { &dozing, &awake })
    {
        (*r)[tape::stopIndex] = 1.0f;
        (*r)[tape::stoptimeIndex] = 0.3f;
    }
    awake.eng->allowSleep (false);
    const auto tone = tapetest::sine (220.0, fs, second, 0.2);
    tapetest::Stereo slept, plain;
    for (Rig* r : { &dozing, &awake })
    {
        auto& out = r == &dozing ? slept : plain;
        out.append (r->run (tone));
        out.append (r->run (std::vector<float> ((size_t) (5 * second), 0.0f)));
        if (r == &dozing)
        {
            EXPECT_TRUE (r->eng->isAsleep());
        }
        (*r)[tape::stopIndex] = 0.0f;
        out.append (r->run (tone));
        out.append (r->run (tone));
    }
    double worst = 0.0;
    for (size_t i = 0; i < slept.size(); ++i)
        worst = std::max ({ worst, (double) std::abs (slept.l[i] - plain.l[i]), (double) std::abs (slept.r[i] - plain.r[i]) });
    EXPECT_LE (worst, 1e-6);
    EXPECT_GT (tapetest::rmsDb (slept.l, slept.size() - (size_t) second, slept.size()), -30.0) << "the reels run again";
}
