// What the three circuits do to quiet and loud sines: each type and slope against the analog
// state-variable response, the pass and stop bands of every circuit, the resonance peak, and how
// DRIVE and Bite hold a loud resonance down.

#include "AfilterRig.h"

#include <gtest/gtest.h>

using aftest::Rig;

namespace
{
constexpr int LP = 0, HP = 1, BP = 2, NOTCH = 3, PEAK = 4;

Rig filterRig (int circuit, int type, int slope, double res, double freq = 1000.0)
{
    Rig rig;
    rig[afilter::circuitIndex] = (float) circuit;
    rig[afilter::typeIndex] = (float) type;
    rig[afilter::slopeIndex] = (float) slope;
    rig[afilter::resIndex] = (float) res;
    rig[afilter::freqIndex] = (float) freq;
    return rig;
}
} // namespace

// Clean at DRIVE 0 is the bilinear-transformed analog state-variable filter, for every type and
// both slopes, across the band and right at the cutoff.
TEST (AfilterCircuit, CleanMatchesTheAnalogStateVariableResponse)
{
    const double mh[5] = { 0, 1, 0, 1, 1 }, ml[5] = { 1, 0, 0, 1, 1 };
    for (int slope : { 0, 1 })
        for (int type = 0; type < 5; ++type)
            for (double res : { 0.0, 50.0 })
            {
                Rig rig = filterRig (0, type, slope, res);
                const double k = afilter::dampOf (res, slope);
                const double mb = type == BP ? k : (type == PEAK ? afilter::dampOf (0.0, slope) : 0.0);
                for (double f : { 125.0, 500.0, 1000.0, 1300.0, 4000.0, 12000.0 })
                {
                    const double want = aftest::svfDb (f, 1000.0, rig.fs, k, mh[type], mb, ml[type], slope == 1);
                    if (want < -60.0)
                        continue; // deep in the stop band the float output's own noise decides
                    EXPECT_NEAR (aftest::gainDb (rig, f), want, 0.05)
                        << "type " << type << " slope " << slope << " res " << res << " at " << f;
                }
            }
}

// Each circuit and type has its pass band where it should and takes the stop band down: the
// levels two octaves either side of the cutoff and at it (no resonance, so the ladder loses no
// bass).
TEST (AfilterCircuit, EveryCircuitPassesAndStopsWhereItsTypeSays)
{
    struct Case
    {
        int type;
        double below, at, above; // +1: within 3 dB of unity, -1: at least 12 dB down, 0: not checked
    };
    const Case cases[] = {
        { LP, 1, 0, -1 }, { HP, -1, 0, 1 }, { BP, -1, 1, -1 }, { NOTCH, 1, -1, 1 }, { PEAK, 1, 0, 1 },
    };
    for (int circuit = 0; circuit < 3; ++circuit)
        for (const auto& c : cases)
        {
            Rig rig = filterRig (circuit, c.type, 1, 0.0);
            const double levels[3] = { aftest::gainDb (rig, 250.0), aftest::gainDb (rig, 1000.0),
                                       aftest::gainDb (rig, 4000.0) };
            const double want[3] = { c.below, c.at, c.above };
            for (int i = 0; i < 3; ++i)
            {
                if (want[i] > 0)
                {
                    EXPECT_NEAR (levels[i], 0.0, 3.0) << "circuit " << circuit << " type " << c.type << " point " << i;
                }
                else if (want[i] < 0)
                {
                    EXPECT_LT (levels[i], -12.0) << "circuit " << circuit << " type " << c.type << " point " << i;
                }
            }
        }
}

// RESONANCE 100 in Clean 12 dB low-pass peaks at Q = 40 (+32 dB) for a quiet sine; the Peak type
// lifts the cutoff by the same rising resonance while leaving the rest of the band alone.
TEST (AfilterCircuit, ResonanceSetsThePeakAtTheCutoff)
{
    for (double res : { 0.0, 50.0, 100.0 })
    {
        Rig rig = filterRig (0, LP, 0, res);
        EXPECT_NEAR (aftest::gainDb (rig, 1000.0, 0.001, 1.0), aftest::dB (afilter::qOf (res)), 0.1) << res;
    }
    EXPECT_NEAR (aftest::dB (afilter::qOf (100.0)), 32.04, 0.01);

    Rig peak = filterRig (0, PEAK, 0, 100.0);
    EXPECT_GT (aftest::gainDb (peak, 1000.0, 0.001, 1.0), 30.0);
    EXPECT_NEAR (aftest::gainDb (peak, 100.0), 0.0, 0.2);
}

// The ladder's loop takes 1 / (1 + K) off everything under the cutoff: at RESONANCE 100 that is
// 14 dB, of which low-pass gets half back; above the cutoff nothing is lost.
TEST (AfilterCircuit, LadderLosesBassAsResonanceRises)
{
    const double loss = aftest::dB (1.0 + 3.9);
    Rig lp = filterRig (1, LP, 1, 100.0, 4000.0);
    EXPECT_NEAR (aftest::gainDb (lp, 100.0), -loss / 2.0, 0.2);
    Rig open = filterRig (1, LP, 1, 0.0, 4000.0);
    EXPECT_NEAR (aftest::gainDb (open, 100.0), 0.0, 0.1);
    Rig hp = filterRig (1, HP, 1, 100.0, 100.0);
    EXPECT_NEAR (aftest::gainDb (hp, 12000.0), 0.0, 0.2);
}

// A loud sine at the cutoff of a full resonance: with DRIVE the damping gives way so the peak
// falls below the quiet one; Bite rings up to its ceiling whatever the input; nothing grows without
// bound.
TEST (AfilterCircuit, LoudResonanceIsHeldDown)
{
    const auto gainAt = [] (int circuit, double drive, double amplitude) {
        Rig rig = filterRig (circuit, LP, 0, 100.0);
        rig[afilter::driveIndex] = (float) drive;
        const int n = 48000;
        const auto out = rig.run (testsig::sine (1000.0, rig.fs, n, amplitude));
        for (float v : out.l)
            EXPECT_TRUE (std::isfinite (v));
        return aftest::dB (aftest::amplitudeAt (out.l, 1000.0, rig.fs, 24000, 48000) / amplitude);
    };
    const double quiet = gainAt (0, 0.0, 0.001);
    EXPECT_NEAR (quiet, 32.0, 0.2);
    EXPECT_LT (gainAt (0, 50.0, 0.5), quiet - 12.0);

    const double biteQuiet = gainAt (2, 0.0, 0.001), biteLoud = gainAt (2, 0.0, 0.5);
    EXPECT_LT (biteLoud, biteQuiet - 12.0);
    Rig bite = filterRig (2, LP, 0, 100.0);
    const auto out = bite.run (testsig::sine (1000.0, bite.fs, 48000, 1.0));
    EXPECT_LT (testsig::rms (out.l.data() + 24000, 24000), 4.0);
}
