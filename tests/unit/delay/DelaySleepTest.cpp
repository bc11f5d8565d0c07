// The delay on silence: it lets go of what its lines hold only once all of it is far below
// hearing and could only fade, never of repeats a loop at or past unity would grow back or a
// longer time would still find; it stays awake while holding; asleep, the song's tempo still
// moves its heads, so that it wakes as if it had never slept.

#include "DelayRig.h"

#include <gtest/gtest.h>

using delaytest::Rig;

namespace
{
delaytest::Stereo noise (int n, unsigned seed) { return { testsig::noise (n, 0.3f, seed), testsig::noise (n, 0.3f, seed + 7) }; }

/** The largest difference between two runs, sample by sample. */
double largestDifference (const delaytest::Stereo& a, const delaytest::Stereo& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max ({ d, (double) std::abs (a.l[i] - b.l[i]), (double) std::abs (a.r[i] - b.r[i]) });
    return d;
}
} // namespace

TEST (DelaySleep, RepeatsALoopWouldGrowBackAreNeverLetGo)
{
    // A click far below hearing in a loop past unity: it grows by a tenth each repeat until the
    // loop limiter holds it, as it would if it had been loud. Under unity it is let go, and
    // the delay falls asleep.
    for (float feedback : { 110.0f, 90.0f })
    {
        SCOPED_TRACE (feedback);
        Rig rig;
        rig.plain (10.0, feedback);
        auto in = delaytest::silence (48000 * 5);
        in.l[100] = in.r[100] = 1e-14f;
        const auto out = rig.run (in);
        if (feedback > 100.0f)
        {
            EXPECT_GT (delaytest::peak (out.l, 48000 * 4, in.size()), 0.5);
            EXPECT_FALSE (rig.eng.isAsleep());
        }
        else
        {
            EXPECT_EQ (delaytest::peak (out.l, 48000, in.size()), 0.0);
            EXPECT_TRUE (rig.eng.isAsleep());
        }
    }
}

TEST (DelaySleep, ALongerTimeStillFindsWhatTheLinesHold)
{
    // No feedback: the repeat is over within 100 ms, but the lines still hold the sound for
    // seconds. A change to 2 s reads it again, however long the delay has been quiet.
    Rig rig;
    rig.plain (100.0, 0.0);
    auto in = noise (48000, 3);
    in.append (delaytest::silence (48000 + 24000));
    rig.run (in);
    EXPECT_FALSE (rig.eng.isAsleep());
    rig[delay::timeIndex] = 2000.0f;
    const auto later = rig.run (delaytest::silence (48000));
    EXPECT_GT (delaytest::rms (later.l, 0, later.size()), 0.05);
}

TEST (DelaySleep, HoldingKeepsItSounding)
{
    Rig rig;
    rig[delay::mixIndex] = 100.0f;
    rig.run (noise (48000, 5));
    rig[delay::holdIndex] = 1.0f;
    const auto held = rig.run (delaytest::silence (48000 * 30));
    EXPECT_GT (delaytest::rms (held.l, held.size() - 48000, held.size()), 0.01);
    EXPECT_FALSE (rig.eng.isAsleep());
}

TEST (DelaySleep, AsleepTheSongsTempoStillMovesTheHeads)
{
    // Synced to the song, which slows down while the delay sleeps: the tape's heads slide and
    // Digital's crossfade while asleep as they would awake, and the next sound repeats alike.
    for (float flavour : { 1.0f, 0.0f })
        for (int block : { 64, 100 })
        {
            SCOPED_TRACE (std::to_string (flavour) + ", block " + std::to_string (block));
            Rig dozing, awake;
            awake.eng.allowSleep (false);
            delaytest::Stereo a, b;
            for (auto* rig : { &dozing, &awake })
            {
                (*rig)[delay::flavourIndex] = flavour;
                (*rig)[delay::syncIndex] = 1.0f;
                (*rig)[delay::feedbackIndex] = 30.0f;
                (*rig)[delay::timeIndex] = 100.0f;
                (*rig)[delay::divIndex] = 5.0f;
                rig->host.hasBpm = true;
                rig->host.bpm = 140.0;
                auto& out = rig == &dozing ? a : b;
                out.append (rig->run (noise (24000, 9), block));
                out.append (rig->run (delaytest::silence (48000 * 16), block));
                if (rig == &dozing)
                {
                    EXPECT_TRUE (rig->eng.isAsleep());
                }
                rig->host.bpm = 90.0;
                out.append (rig->run (delaytest::silence (48000), block));
                if (rig == &dozing)
                {
                    EXPECT_TRUE (rig->eng.isAsleep());
                }
                out.append (rig->run (noise (24000, 11), block));
            }
            EXPECT_LE (largestDifference (a, b), 1e-6);
            EXPECT_EQ ((double) dozing.report()["tL"], (double) awake.report()["tL"]);
        }
}
