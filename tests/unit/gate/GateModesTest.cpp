// The expander's curve, the ducker on its side-chain, the key filters, key listen and the
// stereo link, each measured on the output level.

#include "GateRig.h"
#include "Signals.h"

#include <gtest/gtest.h>

using gatetest::Rig;

// Expander: a steady tone below THRESHOLD (-26) is turned down by (RATIO - 1) dB per dB under
// it, rounded over the KNEE (0 acts as 0.01 dB), never by more than RANGE.
TEST (GateModes, ExpanderRatioKneeAndRange)
{
    const struct { float ratio, knee; double under, reduction; } cases[] = {
        { 2.0f, 0.0f, 10.0, 10.0 },  { 4.0f, 0.0f, 10.0, 30.0 },          { 2.0f, 6.0f, 0.0, 0.75 },
        { 2.0f, 6.0f, 2.0, 25.0 / 12.0 }, { 2.0f, 6.0f, -10.0, 0.0 },     { 4.0f, 0.0f, 30.0, 40.0 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig[gate::modeIndex] = 1.0f;
        rig[gate::ratioIndex] = c.ratio;
        rig[gate::kneeIndex] = c.knee;
        const auto in = gatetest::toneSteps ({ { 48000, -26.0 - c.under } });
        const auto out = rig.run (in).l;
        EXPECT_NEAR (gatetest::levelDb (in, out, 24000, 48000, 96), -c.reduction, 0.02)
            << "ratio " << c.ratio << ", knee " << c.knee << ", " << c.under << " dB under";
    }
}

// Duck: a steady programme is turned down by RANGE while the key is loud and comes back after
// HOLD and RELEASE. The key is the side-chain when Ext key is on and one is connected; otherwise
// the programme keys itself, and the report says so.
TEST (GateModes, DuckerFollowsTheSideChain)
{
    const int n = 72000;
    const auto programme = gatetest::toneSteps ({ { n, -12.0 } }, 440.0);
    gatetest::Stereo side { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    const auto burst = testsig::noise (24000, 0.5f, 9);
    std::copy (burst.begin(), burst.end(), side.l.begin() + 24000);
    std::copy (burst.begin(), burst.end(), side.r.begin() + 24000);

    const struct { bool ext, connected; double before, during, after; int reportsExt; } cases[] = {
        { true, true, 0.0, -20.0, 0.0, 1 },
        { true, false, -20.0, -20.0, -20.0, 0 },
        { false, true, -20.0, -20.0, -20.0, 0 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig[gate::modeIndex] = 2.0f;
        rig[gate::rangeIndex] = 20.0f;
        rig[gate::extIndex] = c.ext ? 1.0f : 0.0f;
        const auto out = rig.run (programme, c.connected ? &side : nullptr).l;
        const auto level = [&] (size_t from, size_t to) { return gatetest::levelDb (programme, out, from, to, 96); };
        EXPECT_NEAR (level (4800, 23000), c.before, 0.05) << c.ext << c.connected;
        EXPECT_NEAR (level (26000, 47000), c.during, 0.05) << c.ext << c.connected;
        // 60 ms of hold and 180 ms of release after the burst's end at 1 s.
        EXPECT_NEAR (level (48000 + 12000, n), c.after, 0.05) << c.ext << c.connected;
        EXPECT_EQ ((int) rig.report()["ext"], c.reportsExt) << c.ext << c.connected;
    }
}

// The key filters decide what opens the gate, and never touch the sound: an open gate passes
// the input delayed, sample for sample.
TEST (GateModes, KeyFiltersShapeTheKeyNotTheSound)
{
    const struct { float keyhp, keylp; double freq; bool open; } cases[] = {
        { 20.0f, 20000.0f, 100.0, true }, { 1000.0f, 20000.0f, 100.0, false }, { 1000.0f, 20000.0f, 5000.0, true },
        { 20.0f, 500.0f, 5000.0, false }, { 20.0f, 500.0f, 100.0, true },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig[gate::keyhpIndex] = c.keyhp;
        rig[gate::keylpIndex] = c.keylp;
        const auto in = gatetest::toneSteps ({ { 48000, -10.0 } }, c.freq);
        const auto out = rig.run (in).l;
        const double db = gatetest::levelDb (in, out, 24000, 48000, 96);
        EXPECT_NEAR (db, c.open ? 0.0 : -40.0, 0.01) << c.keyhp << " " << c.keylp << " " << c.freq;
        for (size_t t = 24000; t < 48000 && c.open; ++t)
            ASSERT_EQ (out[t], in[t - 96]) << c.keyhp << " " << c.keylp << " " << c.freq << " at " << t;
    }
}

// Where each key filter is off: KEY HIGH-PASS at 20.5 Hz and below, KEY LOW-PASS at 19900 Hz and
// above or at 0.45 x the sample rate and above. Heard through key listen, an off filter leaves
// the key the input itself.
TEST (GateModes, KeyFiltersSwitchOffAtTheirEnds)
{
    const struct { double fs; float keyhp, keylp; bool off; } cases[] = {
        { 48000.0, 20.5f, 20000.0f, true },  { 48000.0, 21.0f, 20000.0f, false },
        { 48000.0, 20.0f, 19900.0f, true },  { 48000.0, 20.0f, 19800.0f, false },
        { 32000.0, 20.0f, 14400.0f, true },  { 32000.0, 20.0f, 14000.0f, false },
    };
    for (const auto& c : cases)
    {
        Rig rig (c.fs);
        rig[gate::keyhpIndex] = c.keyhp;
        rig[gate::keylpIndex] = c.keylp;
        rig[gate::listenIndex] = 1.0f;
        const auto in = testsig::noise ((int) c.fs, 0.5f, 4);
        const auto out = rig.run (in).l;
        double worst = 0.0;
        for (size_t t = in.size() / 2; t < in.size(); ++t)
            worst = std::max (worst, (double) std::abs (out[t] - in[t]));
        if (c.off)
            EXPECT_LT (worst, 1e-6) << c.fs << " " << c.keyhp << " " << c.keylp;
        else
            EXPECT_GT (worst, 1e-3) << c.fs << " " << c.keyhp << " " << c.keylp;
    }
}

// A KEY LOW-PASS at or above 0.45 x the sample rate is off from a clean start's first sample on,
// at prepare and at the reset of a latency switch: key listen plays what it plays with the filter
// at 20 kHz.
TEST (GateModes, KeyLowPassAboveItsReachIsOffFromTheFirstSample)
{
    const struct { double fs; float keylp; } cases[] = { { 32000.0, 15000.0f }, { 32000.0, 14400.0f }, { 44100.0, 19880.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fs << " Hz, KEY LOW-PASS " << c.keylp);
        Rig off (c.fs), high (c.fs);
        for (Rig* r : { &off, &high })
            (*r)[gate::listenIndex] = 1.0f;
        off[gate::keylpIndex] = 20000.0f;
        high[gate::keylpIndex] = c.keylp;
        const auto in = testsig::noise ((int) c.fs, 0.3f, 9);
        const std::vector<float> first (in.begin(), in.begin() + (long) in.size() / 2), second (in.begin() + (long) in.size() / 2, in.end());
        auto a = off.run (first).l, b = high.run (first).l;
        // A new look-ahead: the frame switches its latency and resets the gate.
        for (Rig* r : { &off, &high })
            (*r)[gate::lookIndex] = 5.0f;
        const auto a2 = off.run (second).l, b2 = high.run (second).l;
        a.insert (a.end(), a2.begin(), a2.end());
        b.insert (b.end(), b2.begin(), b2.end());
        const size_t fade = (size_t) (c.fs * 0.02);
        EXPECT_NEAR (gatetest::levelDb (a, b, 0, fade), 0.0, 1e-6);
        for (size_t t = 0; t < a.size(); ++t)
            ASSERT_EQ (a[t], b[t]) << t;
    }
}

// A key filter switched on while running fades into the key: the gate closes on a tone the
// filter removes, and no output sample steps on the way.
TEST (GateModes, KeyFilterSwitchedOnFadesIn)
{
    Rig rig;
    const auto in = gatetest::toneSteps ({ { 96000, -10.0 } }, 100.0);
    auto out = rig.run (std::vector<float> (in.begin(), in.begin() + 48000)).l;
    rig[gate::keyhpIndex] = 1000.0f;
    const auto rest = rig.run (std::vector<float> (in.begin() + 48000, in.end())).l;
    out.insert (out.end(), rest.begin(), rest.end());
    EXPECT_NEAR (gatetest::levelDb (in, out, 24000, 48000, 96), 0.0, 0.01);
    EXPECT_NEAR (gatetest::levelDb (in, out, 72000, 96000, 96), -40.0, 0.01);
    // The largest step between neighbours is no bigger than the tone's own.
    double toneStep = 0.0, outStep = 0.0;
    for (size_t t = 48001; t < 96000; ++t)
    {
        toneStep = std::max (toneStep, (double) std::abs (in[t] - in[t - 1]));
        outStep = std::max (outStep, (double) std::abs (out[t] - out[t - 1]));
    }
    EXPECT_LE (outStep, toneStep * 1.001);
}

// Key listen: the output becomes what the detector hears (here high-passed at 1 kHz), even at
// MIX 50 %; with Bypass the true input comes back.
TEST (GateModes, KeyListenPlaysTheFilteredKey)
{
    const int n = 48000;
    std::vector<float> in ((size_t) n);
    for (int t = 0; t < n; ++t)
        in[(size_t) t] = (float) (gatetest::fromDb (-10.0) * std::sin (2.0 * M_PI * 100.0 * t / 48000.0)
                                  + gatetest::fromDb (-20.0) * std::sin (2.0 * M_PI * 5000.0 * t / 48000.0));
    Rig rig;
    rig[gate::keyhpIndex] = 1000.0f;
    rig[gate::listenIndex] = 1.0f;
    rig[gate::mixIndex] = 50.0f;
    const auto out = rig.run (in).l;
    EXPECT_NEAR (gatetest::dB (gatetest::amplitudeAt (out, 5000.0, 48000.0, 24000, 48000)), -20.0, 0.1);
    EXPECT_LT (gatetest::dB (gatetest::amplitudeAt (out, 100.0, 48000.0, 24000, 48000)), -80.0);

    rig[gate::bypassIndex] = 1.0f;
    const auto bypassed = rig.run (in).l;
    // The bypass glide (20 ms) snaps home within a quarter second.
    for (size_t t = 12000; t < bypassed.size(); ++t)
        ASSERT_NEAR (bypassed[t], in[t - 96], 1e-7) << t;
}

// STEREO LINK: a loud left and a quiet right; linked, the right follows the left's key and stays
// open; unlinked, it closes on its own quiet key.
TEST (GateModes, StereoLinkSharesTheKey)
{
    const struct { float link; double right; } cases[] = { { 100.0f, 0.0 }, { 50.0f, 0.0 }, { 0.0f, -40.0 } };
    const auto loud = gatetest::toneSteps ({ { 48000, -10.0 } });
    const auto quiet = gatetest::toneSteps ({ { 48000, -50.0 } });
    for (const auto& c : cases)
    {
        Rig rig;
        rig[gate::linkIndex] = c.link;
        const auto out = rig.run (gatetest::Stereo { loud, quiet });
        EXPECT_NEAR (gatetest::levelDb (loud, out.l, 24000, 48000, 96), 0.0, 0.01) << c.link;
        EXPECT_NEAR (gatetest::levelDb (quiet, out.r, 24000, 48000, 96), c.right, 0.01) << c.link;
    }
}
