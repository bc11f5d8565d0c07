// The Octave on a steady tone: the pitch it finds, the octaves it adds, and silence.

#include "FxboardRig.h"

#include <gtest/gtest.h>

using fxtest::Rig;

namespace
{
/** A board with the Octave in circuit from the start and only the given voice sounding. */
Rig octaveRig (int voiceIndex)
{
    Rig rig;
    rig[fxboard::ocOnIndex] = 1.0f;
    rig[fxboard::ocSub1Index] = 0.0f;
    rig[fxboard::ocDryIndex] = 0.0f;
    rig[voiceIndex] = 100.0f;
    return rig;
}
} // namespace

// A 220 Hz sine: the finder reports 220 Hz with full clarity; each voice puts its energy at its
// octave (110, 55 and 440 Hz) and little is left at the played note.
TEST (FxboardOctave, EachVoiceSoundsItsOctave)
{
    struct Case
    {
        int voice;
        double hz;
    };
    const Case cases[] = { { fxboard::ocSub1Index, 110.0 }, { fxboard::ocSub2Index, 55.0 }, { fxboard::ocUpIndex, 440.0 } };
    for (const auto& c : cases)
    {
        Rig rig = octaveRig (c.voice);
        const auto out = rig.run (testsig::sine (220.0, rig.fs, 48000, 0.5));
        const auto r = rig.report();
        EXPECT_NEAR ((double) r["ocHz"], 220.0, 0.5) << c.hz;
        EXPECT_GT ((double) r["ocCl"], 0.95) << c.hz;
        EXPECT_GT ((double) r["ocLv"], 0.0) << c.hz;
        const size_t from = 24000, to = 48000;
        const double at = fxtest::amplitudeAt (out.l, c.hz, rig.fs, from, to);
        const double played = fxtest::amplitudeAt (out.l, 220.0, rig.fs, from, to);
        EXPECT_GT (at, 0.3) << c.hz;
        EXPECT_GT (at, 8.0 * played) << c.hz;
        EXPECT_EQ (out.l, out.r);
    }
}

// The heads hand over a whole number of periods apart, so the octave below has no grain seams:
// no sample steps further than a 110 Hz sine of that level would.
TEST (FxboardOctave, OctaveBelowHasNoSeams)
{
    Rig rig = octaveRig (fxboard::ocSub1Index);
    const auto out = rig.run (testsig::sine (220.0, rig.fs, 48000, 0.5));
    const double amp = fxtest::amplitudeAt (out.l, 110.0, rig.fs, 24000, 48000);
    EXPECT_LT (fxtest::largestStep (out.l, 24000, 48000), 1.5 * amp * 2.0 * fxtest::pi * 110.0 / rig.fs + 0.002);
}

// Silence after a tone: no pitch, no clarity.
TEST (FxboardOctave, SilenceReportsNoPitch)
{
    Rig rig = octaveRig (fxboard::ocSub1Index);
    rig.run (testsig::sine (220.0, rig.fs, 9600, 0.5));
    rig.run (fxtest::constant (9600, 0.0f));
    const auto r = rig.report();
    EXPECT_EQ ((double) r["ocHz"], 0.0);
    EXPECT_EQ ((double) r["ocCl"], 0.0);
}
