// The auto filter as a whole: its fixed latency and the delay it really has, how little folds
// back at full drive, parameter moves without clicks, its tail, parameters that are not numbers,
// its report keys and the side-chain, and the module in the product's rack.

#include "AfilterRig.h"
#include "DefaultRack.h"

#include <gtest/gtest.h>

#include <limits>

using aftest::Rig;

namespace
{
/** The largest second difference of x over [from, to): what a click shows up in. */
double largestCurvature (const std::vector<float>& x, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t t = std::max<size_t> (from, 2); t < to; ++t)
        m = std::max (m, (double) std::abs (x[t] - 2.0f * x[t - 1] + x[t - 2]));
    return m;
}
} // namespace

// 83 samples for every circuit, drive and rate; with a setting that passes the sound unchanged
// the output is the input 83 samples and half an oversampled sample later.
TEST (AfilterFrame, LatencyIsFixedAndTrue)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (int circuit = 0; circuit < 3; ++circuit)
            for (float drive : { 0.0f, 100.0f })
            {
                Rig rig (fs);
                rig[afilter::circuitIndex] = (float) circuit;
                rig[afilter::driveIndex] = drive;
                EXPECT_EQ (rig.eng->update (rig.p.data()), aftest::latency);
                rig.run (testsig::sine (500.0, fs, 2048, 0.5));
                EXPECT_EQ (rig.eng->latency(), aftest::latency) << fs << " " << circuit << " " << drive;
            }

    for (int circuit : { 0, 1 })
    {
        Rig rig;
        rig[afilter::circuitIndex] = (float) circuit;
        rig[afilter::typeIndex] = 4.0f; // Peak at no resonance: the sound as it came
        rig[afilter::resIndex] = 0.0f;
        const double f = 1000.0;
        const auto in = testsig::sine (f, rig.fs, 24000, 0.01);
        const auto out = rig.run (in);
        const auto hIn = aftest::phasorAt (in, f, rig.fs, 12000, 24000);
        const auto hOut = aftest::phasorAt (out.l, f, rig.fs, 12000, 24000);
        double lag = -std::arg (hOut / hIn) / (2.0 * aftest::pi * f / rig.fs);
        while (lag < 60.0)
            lag += rig.fs / f;
        EXPECT_NEAR (lag, aftest::latency + 1.0 / 16.0, 0.01) << circuit;
        EXPECT_NEAR (std::abs (hOut / hIn), 1.0, 0.001) << circuit;
    }
}

// A loud 5 kHz sine at full DRIVE: its odd harmonics above the band would fold back onto odd
// kilohertz; at eight times the rate what folds back stays far under the tone (least so in the
// ladder, whose later stages bend without the averaging of the first).
TEST (AfilterFrame, FullDriveFoldsLittleBack)
{
    for (int circuit = 0; circuit < 3; ++circuit)
    {
        Rig rig;
        rig[afilter::circuitIndex] = (float) circuit;
        rig[afilter::driveIndex] = 100.0f;
        rig[afilter::freqIndex] = 20000.0f;
        rig[afilter::resIndex] = 0.0f;
        rig[afilter::slopeIndex] = 0.0f;
        const auto out = rig.run (testsig::sine (5000.0, rig.fs, 48000, 0.9));
        const double tone = aftest::amplitudeAt (out.l, 5000.0, rig.fs, 24000, 48000);
        const double third = aftest::amplitudeAt (out.l, 15000.0, rig.fs, 24000, 48000);
        double folded = 0.0;
        for (double f : { 1000.0, 3000.0, 7000.0, 11000.0, 13000.0, 17000.0, 21000.0, 23000.0 })
            folded = std::max (folded, aftest::amplitudeAt (out.l, f, rig.fs, 24000, 48000));
        EXPECT_GT (aftest::dB (third / tone), -40.0) << circuit; // it is really bending
        EXPECT_LT (aftest::dB (folded / tone), circuit == 1 ? -55.0 : -63.0) << circuit;
    }
}

// Moves of the cutoff, the circuit, the type and the slope in the middle of a sound glide: the
// output's curvature while it moves stays near that of the sound before and after (a jump of even
// a few hundredths of the level would stand far above it).
TEST (AfilterFrame, ParameterMovesDoNotClick)
{
    struct Case
    {
        const char* name;
        int index;
        float from, to;
    };
    const Case cases[] = {
        { "freq", afilter::freqIndex, 3000.0f, 200.0f }, { "clean to ladder", afilter::circuitIndex, 0.0f, 1.0f },
        { "clean to bite", afilter::circuitIndex, 0.0f, 2.0f }, { "ladder to clean", afilter::circuitIndex, 1.0f, 0.0f },
        { "lp to hp", afilter::typeIndex, 0.0f, 1.0f },   { "lp to notch", afilter::typeIndex, 0.0f, 3.0f },
        { "24 to 12", afilter::slopeIndex, 1.0f, 0.0f },  { "res", afilter::resIndex, 0.0f, 90.0f },
        { "drive", afilter::driveIndex, 0.0f, 100.0f },
    };
    const auto in = testsig::sine (300.0, 48000.0, 48000, 0.5);
    const aftest::Stereo first { { in.begin(), in.begin() + 24000 }, { in.begin(), in.begin() + 24000 } };
    const aftest::Stereo second { { in.begin() + 24000, in.end() }, { in.begin() + 24000, in.end() } };
    for (const auto& c : cases)
    {
        Rig rig;
        rig[afilter::freqIndex] = 3000.0f;
        rig[c.index] = c.from;
        const auto a = rig.run (first);
        rig[c.index] = c.to;
        const auto b = rig.run (second);
        const double steady = std::max (largestCurvature (a.l, 12000, 24000), largestCurvature (b.l, 12000, 24000));
        const double moving = largestCurvature (b.l, 0, 4800);
        EXPECT_LT (moving, 3.0 * steady) << c.name;
    }
}

// The tail: the latency and the time a full resonance at the lowest cutoff the LFO reaches
// needs to fall by 60 dB; the output after a burst really is that long.
TEST (AfilterFrame, TailCoversTheRingingResonance)
{
    Rig rig;
    rig[afilter::resIndex] = 100.0f;
    rig[afilter::slopeIndex] = 0.0f;
    rig[afilter::freqIndex] = 400.0f;
    rig[afilter::depthIndex] = 1.0f;
    const double tail = rig.eng->tailSeconds (rig.p.data());
    EXPECT_NEAR (tail, 83.0 / 48000.0 + std::log (1000.0) * 40.0 / (aftest::pi * 200.0), 1e-9);

    auto in = testsig::sine (200.0, rig.fs, 9600, 0.1);
    in.resize ((size_t) (rig.fs * 2.0), 0.0f);
    rig[afilter::rateIndex] = 0.01f;
    rig[afilter::shapeIndex] = 2.0f; // a rising saw: at the bottom of its swing for seconds
    const auto out = rig.run (in, 512);
    const double ringing = testsig::rms (out.l.data() + 4800, 4800);
    const size_t end = 9600 + (size_t) (tail * rig.fs);
    EXPECT_LT (testsig::rms (out.l.data() + end, 4800), ringing * 1e-3);
    EXPECT_GT (testsig::rms (out.l.data() + end - (size_t) (tail * rig.fs / 2), 4800), ringing * 1e-3);

    Rig plain;
    EXPECT_GT (plain.eng->tailSeconds (plain.p.data()), 83.0 / 48000.0);
}

// A parameter of the filter's own that is not a number reads as its default: the output is the
// defaults' sample for sample. The frame's MIX, OUTPUT and Bypass never let a broken sample out.
TEST (AfilterFrame, NonFiniteParametersReadAsDefaults)
{
    const auto in = testsig::noise (9600, 0.5f, 3);
    Rig plain;
    plain[afilter::depthIndex] = 2.0f;
    plain[afilter::amountIndex] = 1.0f;
    const auto expected = plain.run (in);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    const auto defaults = ov::defaultsOf (afilter::fullLayout());
    for (int index = 0; index < afilter::paramCount; ++index)
        for (float v : bad)
        {
            Rig rig;
            rig[afilter::depthIndex] = 2.0f;
            rig[afilter::amountIndex] = 1.0f;
            const bool frames = index == afilter::mixIndex || index == afilter::outIndex || index == afilter::bypassIndex;
            if (index == afilter::depthIndex || index == afilter::amountIndex || index == afilter::outIndex)
                continue; // moved from their defaults above
            rig[index] = v;
            const auto out = rig.run (in);
            for (size_t t = 0; t < in.size(); ++t)
            {
                ASSERT_TRUE (std::isfinite (out.l[t]) && std::isfinite (out.r[t])) << index << " " << v << " at " << t;
                if (! frames)
                {
                    ASSERT_EQ (out.l[t], expected.l[t]) << index << " " << v << " at " << t;
                }
            }
            rig[index] = defaults[(size_t) index];
            const auto after = rig.run (testsig::sine (300.0, rig.fs, 9600, 0.5));
            EXPECT_GT (testsig::rms (after.l.data() + 4800, 4800), 0.2) << index << " " << v;
        }
}

// The report carries the keys once per new audio, names the circuit (and -1 while it changes),
// and says whether the follower listened to the side-chain, which then moves the cutoff.
TEST (AfilterFrame, ReportKeysAndTheSideChain)
{
    Rig rig;
    rig[afilter::keyIndex] = 1.0f;
    rig[afilter::amountIndex] = 2.0f;
    rig.run (testsig::sine (300.0, rig.fs, 4800, 0.5));
    auto r = rig.report();
    for (const char* key : { "cutL", "cutR", "env", "lfoPh", "lfoN", "lfoL", "lfoR", "keyed", "rate", "circ" })
        EXPECT_TRUE (r.hasProperty (key)) << key;
    EXPECT_EQ ((int) r["keyed"], 0); // no side-chain: it listens to the input
    EXPECT_GT ((double) r["env"], 0.4);
    EXPECT_EQ ((int) r["circ"], 0);
    r = rig.report();
    for (const char* key : { "cutL", "env", "lfoN", "circ" })
        EXPECT_FALSE (r.hasProperty (key)) << key;

    // A loud side-chain under a silent input opens the filter.
    const aftest::Stereo side = aftest::both (testsig::sine (300.0, rig.fs, 9600, 1.0));
    rig.run (aftest::both (std::vector<float> (9600, 0.0f)), 512, {}, &side);
    r = rig.report();
    EXPECT_EQ ((int) r["keyed"], 1);
    EXPECT_NEAR ((double) r["cutL"], 900.0 * std::pow (2.0, 2.0 * (double) r["env"]), 1.0);
    EXPECT_GT ((double) r["env"], 0.95);

    for (int circuit : { 1, 2, 0 })
    {
        rig[afilter::circuitIndex] = (float) circuit;
        rig.run (aftest::both (std::vector<float> (128, 0.0f)));
        EXPECT_EQ ((int) rig.report()["circ"], -1) << circuit;
        rig.run (aftest::both (std::vector<float> (19200, 0.0f)));
        EXPECT_EQ ((int) rig.report()["circ"], circuit);
    }
}

// The strip's auto filter in the rack: 83 samples late, a clean 24 dB low-pass at 900 Hz swung two
// octaves by a sine at a quarter note of 120 BPM, OUTPUT -3 dB.
TEST (AfilterFrame, RunsInTheRack)
{
    brm::Engine rack (48000.0, 512, 2, { "afilter" });
    rack.prepare (48000.0, 512, 2);
    racktest::RackParams p;
    rack.update (p.values.data());
    racktest::expectRunning (rack, { "afilter" });
    EXPECT_EQ (rack.totalLatency(), aftest::latency);

    const auto in = testsig::sine (60.0, 48000.0, 48000, 0.5);
    const auto out = racktest::runRack (rack, p, in).left;
    EXPECT_NEAR (aftest::dB (testsig::rms (out.data() + 24000, 24000) / testsig::rms (in.data(), 24000)), -3.0, 0.5);

    const auto a = racktest::reportOf (rack)["mods"]["afilter"];
    ASSERT_TRUE (a.isObject());
    EXPECT_EQ ((int) a["latency"], aftest::latency);
    EXPECT_NEAR ((double) a["rate"], 2.0, 1e-6);
    EXPECT_GE ((double) a["cutL"], 225.0 - 0.1);
    EXPECT_LE ((double) a["cutL"], 3600.0 + 0.1);
    EXPECT_EQ ((int) a["circ"], 0);
}

// What follows from the parameters and the rate is worked out afresh after a new prepare and a
// new chunk length: an engine prepared again at another rate, with the same parameters, and fed
// blocks of changing length, gives what a fresh one gives there, sample for sample.
TEST (AfilterFrame, PreparedAgainItMatchesAFreshEngine)
{
    const auto in = testsig::noise (19200, 0.5f, 5);
    const auto setUp = [] (Rig& rig) {
        rig[afilter::depthIndex] = 2.0f;
        rig[afilter::amountIndex] = 2.0f;
        rig[afilter::attackIndex] = 1.0f;
        rig[afilter::driveIndex] = 40.0f;
    };
    for (const double rate : { 44100.0, 96000.0 })
    {
        Rig again;
        setUp (again);
        again.run (in);
        again.fs = rate;
        again.eng->prepare (rate, 512, 2);
        Rig fresh (rate);
        setUp (fresh);
        for (const int block : { 512, 100, 37 })
        {
            const auto a = again.run (in, block), b = fresh.run (in, block);
            for (size_t t = 0; t < in.size(); ++t)
                ASSERT_EQ (a.l[t], b.l[t]) << rate << " block " << block << " at " << t;
        }
    }
}
