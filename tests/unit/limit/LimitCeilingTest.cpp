#include "LimitRig.h"

#include <gtest/gtest.h>

using namespace limtest;

// Every style at three rates on the torture set, true peak on and GAIN at its default +6 dB:
// no output sample above the ceiling, and the wave between the samples at most 0.1 dB above it.
TEST (LimitCeiling, TortureSetStaysUnderTheCeilingInEveryStyleAndRate)
{
    const TruePeak16 reference;
    double worst = -100.0;
    for (double fs : { 44100.0, 48000.0, 96000.0 })
        for (int style = 0; style < limit::styleCount; ++style)
            for (const auto& t : tortureSet (fs, 0.5))
            {
                auto p = fullDefaults();
                p[limit::styleIndex] = (float) style;
                Rig rig (fs, p);
                const auto out = rig.run (t.signal, 512);
                const float ceiling = (float) fromDb (-1.0);
                const auto where = juce::String (t.name) + " " + limit::styles[style].name + " " + juce::String (fs);
                EXPECT_LE (peakOf (out), ceiling) << where;
                const double over = dB (reference.of (out)) + 1.0;
                worst = std::max (worst, over);
                EXPECT_LE (over, 0.1) << where;
                EXPECT_EQ ((int) rig.report()["safety"], 0) << where;
            }
    std::printf ("worst true-peak overshoot on the torture set: %+.3f dB\n", worst);
}

// A lower ceiling holds the same way, also with the sample-peak measure for the samples.
TEST (LimitCeiling, SamplePeakModeAndOtherCeilingsKeepEverySample)
{
    struct Case { float ceiling; float tp; float gain; };
    const Case cases[] = { { -6.0f, 0.0f, 24.0f }, { -12.0f, 1.0f, 12.0f }, { 0.0f, 0.0f, 0.0f } };
    for (const auto& c : cases)
        for (const auto& t : tortureSet (48000.0, 0.3))
        {
            auto p = fullDefaults();
            p[limit::ceilingIndex] = c.ceiling;
            p[limit::tpIndex] = c.tp;
            p[limit::gainIndex] = c.gain;
            Rig rig (48000.0, p);
            const auto out = rig.run (t.signal, 333);
            EXPECT_LE (peakOf (out), (float) fromDb (c.ceiling)) << t.name << " " << c.ceiling;
        }
}
