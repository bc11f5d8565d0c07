// The board asleep on silence while the host moves its tempo: the synced rates glide and the
// LFOs, rotors and report go on as in the board that never sleeps; and the Octave in circuit
// keeps the board awake.

#include "FxboardRig.h"

#include <gtest/gtest.h>

using fxtest::Rig;
using fxtest::Stereo;

namespace
{
const char* const reportKeys[] = { "act",  "chPh", "chSw", "flPh", "flL",  "flR",  "phPh", "phL",  "phR",  "trPh", "trL",  "trR",
                                   "trU",  "vbPh", "vbCt", "vbMs", "roHA", "roDA", "roHS", "roDS", "ocHz", "ocCl", "ocLv" };

Stereo noise (int n, unsigned seed) { return { testsig::noise (n, 0.3f, seed), testsig::noise (n, 0.3f, seed + 1) }; }
Stereo silence (int n) { return testsig::both (std::vector<float> ((size_t) n, 0.0f)); }

/** Two boards with the same settings, one never sleeping, fed and reported alike. */
struct Pair
{
    Pair()
    {
        for (auto* r : { &dozing, &awake })
        {
            for (int on : { fxboard::phOnIndex, fxboard::flOnIndex, fxboard::chOnIndex, fxboard::vbOnIndex,
                            fxboard::trOnIndex, fxboard::roOnIndex, fxboard::syncIndex })
                (*r)[on] = 1.0f;
            (*r)[fxboard::vbRiseIndex] = 800.0f;
            (*r)[fxboard::roSpeedIndex] = 1.0f;
            r->host.hasBpm = true;
            r->host.bpm = 120.0;
        }
        awake.eng->allowSleep (false);
    }

    double feed (const Stereo& in, int block)
    {
        const auto a = dozing.run (in, block), b = awake.run (in, block);
        double d = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            d = std::max ({ d, (double) std::abs (a.l[i] - b.l[i]), (double) std::abs (a.r[i] - b.r[i]) });
        return d;
    }

    void sameReports (const char* when)
    {
        const auto a = dozing.report(), b = awake.report();
        for (const char* k : reportKeys)
            EXPECT_EQ ((double) a[k], (double) b[k]) << k << " " << when;
    }

    Rig dozing, awake;
};
} // namespace

TEST (FxboardSleep, TheTempoMovesWhileAsleepAndTheBoardWakesAsNeverSleeping)
{
    for (int block : { 64, 512 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        Pair pair;
        EXPECT_LE (pair.feed (noise (48000, 3), block), 0.0);
        bool slept = false;
        // Ten seconds of silence, the tempo moving half way: asleep by then, the synced rates
        // glide to it asleep.
        for (int s = 0; s < 20; ++s)
        {
            if (s == 10)
            {
                EXPECT_TRUE (pair.dozing.eng->isAsleep()) << "asleep before the tempo moves";
                for (auto* r : { &pair.dozing, &pair.awake })
                    r->host.bpm = 93.0;
            }
            EXPECT_LE (pair.feed (silence (24000), block), 1e-6);
            pair.sameReports ("in the silence");
            slept = slept || pair.dozing.eng->isAsleep();
            if (s == 12)
            {
                EXPECT_TRUE (pair.dozing.eng->isAsleep()) << "the tempo does not wake it";
            }
        }
        EXPECT_TRUE (slept);
        EXPECT_TRUE (pair.dozing.eng->isAsleep());
        EXPECT_LE (pair.feed (noise (24000, 5), block), 1e-6);
        EXPECT_FALSE (pair.dozing.eng->isAsleep());
        pair.sameReports ("after waking");
    }
}

TEST (FxboardSleep, TheOctaveInCircuitKeepsTheBoardAwake)
{
    Rig rig;
    rig[fxboard::ocOnIndex] = 1.0f;
    rig.run (noise (48000, 3));
    for (int s = 0; s < 10; ++s)
    {
        rig.run (silence (48000));
        EXPECT_FALSE (rig.eng->isAsleep());
    }
    // Out of circuit again, the board sleeps once its lines hold only silence.
    rig[fxboard::ocOnIndex] = 0.0f;
    rig.run (silence (5 * 48000));
    EXPECT_TRUE (rig.eng->isAsleep());
}
