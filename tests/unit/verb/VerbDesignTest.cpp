// The reverb's flavour builds and decay solver: derived lengths and gains, and the amounts that
// make a line decay at the asked rates.

#include "space/VerbDecay.h"
#include "space/VerbFlavour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// The length and shelf figures below hold only at this rate; the smallest-SIZE check passes 8000
// Hz instead.
constexpr double fs = 48000.0;

/** The decay time (s) a line of L samples gives at the frequency with tan(pi f / fs)^2 = x2. */
double decayAt (const verb::Amounts& m, const verb::ShelfPlan& plan, double L, double x2)
{
    // One pass of the line takes L / fs seconds, and 60 dB is ln 1000 = 6.9078 in natural-log
    // gain. For L = 4253 and a decay of 2.2 s, lnAt must therefore be -6.9078 * 0.0886 / 2.2 =
    // -0.2782. A lossless line gives lnAt = 0, so held amounts cannot go through here.
    return -std::log (1000.0) * L / fs / verb::lnAt (m, plan, x2);
}
} // namespace

TEST (VerbDesign, FlavourTableDerivedValues)
{
    const auto& t = verb::flavourTable();
    ASSERT_EQ (t.size(), 5u);
    const double erGain[5] = { 0.486522, 0.385633, 0.437711, 0.600927, 0.0 };
    const char* names[5] = { "Room", "Hall", "Chamber", "Ambience", "Plate" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ (t[(size_t) i].name, names[i]);
        EXPECT_NEAR (t[(size_t) i].erGain, erGain[i], 1e-6) << names[i];
    }
    const double hall[16] = { 29, 31.967, 33.711, 37.159, 39.25, 43.968, 46.779, 51.981,
                              54.378, 60.376, 64.392, 71.553, 75.215, 82.909, 87.998, 97 };
    for (int j = 0; j < 16; ++j)
        EXPECT_NEAR (t[1].lines[j], hall[j], 5e-4) << j;
    // This is the plain average of the sixteen lengths above: 907.636 / 16 = 56.7273.
    EXPECT_NEAR (t[1].meanLine, 56.7273, 1e-4);
}

TEST (VerbDesign, LoopLinesArePrimesRisingWithTheirIndex)
{
    struct Case { int flavour; double size; int want[16]; };
    const Case cases[] = {
        { 1, 55, { 1277, 1409, 1481, 1637, 1721, 1931, 2053, 2281, 2383, 2647, 2833, 3137, 3299, 3637, 3863, 4253 } },
        { 0, 50, { 683, 757, 809, 907, 941, 1061, 1151, 1277, 1361, 1483, 1597, 1777, 1873, 2081, 2213, 2459 } },
    };
    for (const auto& c : cases)
    {
        int got[16];
        // The expected lengths are the table's lengths times the scale, taken up to the next
        // prime. Hall's second line is 31.967 * 43.8166 = 1400.7 and becomes 1409, although 1399
        // is nearer.
        verb::loopLengths (verb::flavourTable()[(size_t) c.flavour], verb::sizeScale (c.size, fs), got);
        for (int j = 0; j < 16; ++j)
        {
            EXPECT_EQ (got[j], c.want[j]) << c.flavour << " line " << j;
            EXPECT_TRUE (verb::isPrime (got[j]));
        }
    }
    EXPECT_NEAR (verb::sizeScale (55, fs), 43.8166, 1e-4);
    // The smallest SIZE still gives sixteen distinct primes, at least two apart.
    int tiny[16];
    verb::loopLengths (verb::flavourTable()[3], verb::sizeScale (0, 8000.0), tiny);
    for (int j = 1; j < 16; ++j)
        EXPECT_GE (tiny[j], tiny[j - 1] + 2);
}

TEST (VerbDesign, HallShelfPlanAt48k)
{
    const auto& hall = verb::flavourTable()[1];
    const auto plan = verb::ShelfPlan::make (hall.fHi, hall.fLo, fs);
    // 0.282029 is tan(pi f / 48000) at 4200 Hz, and 0.0261859 is the same at 400 Hz.
    EXPECT_NEAR (plan.tH, 0.282029, 1e-6);
    EXPECT_NEAR (plan.tL, 0.0261859, 1e-7);
    EXPECT_NEAR (plan.sT, 0.999967, 1e-6);
    EXPECT_NEAR (plan.sB, 0.999994, 1e-6);
}

TEST (VerbDesign, SolverMeetsTheDecayTargets)
{
    const auto& hall = verb::flavourTable()[1];
    const auto plan = verb::ShelfPlan::make (hall.fHi, hall.fLo, fs);
    const double hr = std::pow (0.06, 0.4);
    const auto m = verb::coefs (4253, fs, 2.2, hr, 1.2, plan, false);
    // This is slightly smaller in size than the -0.2782 a flat line would need for 2.2 s, because
    // the two shelves also act a little at the middle frequency and the solver allows for them.
    EXPECT_NEAR (m.m0, -0.277649, 1e-5);
    EXPECT_NEAR (m.m1, -0.193207, 1e-5);
    EXPECT_NEAR (m.m2, 0.022905, 1e-5);
    EXPECT_NEAR (decayAt (m, plan, 4253, plan.x1), 2.2, 2.2e-4);
    // The bass ratio multiplies the decay, 2.2 * 1.2 = 2.64 s, as hr does at the top, 2.2 * 0.3245
    // = 0.714 s.
    EXPECT_NEAR (decayAt (m, plan, 4253, plan.xB), 2.64, 2.64e-4);
    EXPECT_NEAR (decayAt (m, plan, 4253, plan.xT), 2.2 * hr, 1e-3);
    EXPECT_NEAR (2.2 * hr, 0.714, 1e-3);

    // Every flavour, line length and decay: on target at 1 kHz and at the ends of the band.
    for (const auto& f : verb::flavourTable())
    {
        const auto p = verb::ShelfPlan::make (f.fHi, f.fLo, fs);
        for (double L : { 700.0, 2500.0, 9000.0 })
            for (double rt : { 0.5, 2.2, 12.0 })
            {
                const auto a = verb::coefs (L, fs, rt, hr, 1.2, p, false);
                EXPECT_NEAR (decayAt (a, p, L, p.x1), rt, rt * 1e-3) << f.name << " " << L << " " << rt;
                // The tolerance is a share of rt, not of the target: at rt = 12 the top target is
                // 3.89 s and may be 0.06 s off.
                EXPECT_NEAR (decayAt (a, p, L, p.xB), rt * 1.2, rt * 5e-3) << f.name << " " << L << " " << rt;
                EXPECT_NEAR (decayAt (a, p, L, p.xT), rt * hr, rt * 5e-3) << f.name << " " << L << " " << rt;
            }
    }
}

TEST (VerbDesign, FlatShelvesHoldAndTheSixtySecondCeiling)
{
    const auto& room = verb::flavourTable()[0];
    const auto plan = verb::ShelfPlan::make (room.fHi, room.fLo, fs);
    const double L = 2000;
    // The log gain for a one-second decay, about -0.2878 here. Dividing it by a decay time gives
    // the gain per pass for that time.
    const double e = -std::log (1000.0) * L / fs;

    const auto flat = verb::coefs (L, fs, 3.0, 1.0, 1.0, plan, false);
    EXPECT_NEAR (flat.m0, e / 3.0, 1e-12);
    EXPECT_NEAR (flat.m1, 0.0, 1e-12);
    EXPECT_NEAR (flat.m2, 0.0, 1e-12);

    const auto held = verb::coefs (L, fs, 3.0, 0.3, 2.0, plan, true);
    // Exact zeros matter: any remaining amount would make a held loop fade or grow with each pass.
    // The ratios 0.3 and 2.0 are passed to show that hold overrides them.
    EXPECT_EQ (held.m0, 0.0);
    EXPECT_EQ (held.m1, 0.0);
    EXPECT_EQ (held.m2, 0.0);

    // DECAY 20 with BASS 2.5 asks for 50 s at 20 Hz; nowhere may the loop ring longer than 60 s.
    const auto longest = verb::coefs (L, fs, 20.0, 1.0, 2.5, plan, false);
    // Log gains are negative, so "at most e / 60" means losing at least about 0.0048 per pass.
    for (double x2 : { plan.xB, plan.xa, plan.xb, plan.x1, plan.xc, plan.xT })
        EXPECT_LE (verb::lnAt (longest, plan, x2), e / 60.0 + 1e-12);
}

TEST (VerbDesign, NoRateLetsTheLoopGainAnywhereInTheBand)
{
    // Where a flavour's high-shelf corner lies above the top of the band (a Plate at 16 kHz, most
    // flavours at 8 and 11.025 kHz) the shelf hardly reaches the top; the solver must still keep
    // every frequency up to Nyquist below the 60 s ceiling and hold 1 kHz on target.
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 96000.0 })
        for (const auto& f : verb::flavourTable())
        {
            const auto p = verb::ShelfPlan::make (f.fHi, f.fLo, rate);
            for (double ms : { 10.0, 60.0, 190.0 })
                for (double rt : { 0.2, 2.2, 20.0 })
                    for (double damping : { 0.0, 40.0, 100.0 })
                    {
                        const double L = std::round (ms * rate / 1000.0);
                        const double e = -std::log (1000.0) * L / rate;
                        const auto m = verb::coefs (L, rate, rt, std::pow (0.06, damping / 100.0), 1.2, p, false);
                        double worst = verb::lnAtNyquist (m);
                        for (int k = 1; k < 400; ++k)
                        {
                            const double t = std::tan (3.14159265358979323846 * 0.5 * k / 400.0);
                            worst = std::max (worst, verb::lnAt (m, p, t * t));
                        }
                        EXPECT_LE (worst, e / 60.0 + 1e-12) << rate << " Hz " << f.name << " L " << L << " rt " << rt
                                                            << " damping " << damping;
                        EXPECT_NEAR (-std::log (1000.0) * L / rate / verb::lnAt (m, p, p.x1), rt, rt * 1e-3)
                            << rate << " Hz " << f.name << " L " << L << " rt " << rt << " damping " << damping;
                    }
        }
}
