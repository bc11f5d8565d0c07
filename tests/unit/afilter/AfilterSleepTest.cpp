// The auto filter asleep on silence while the song moves: the transport starting takes the LFO
// over and a tempo change moves its rate, the follower falls, and the filter wakes, reports and
// sounds as the one that never sleeps.

#include "AfilterRig.h"

#include <gtest/gtest.h>

using aftest::Rig;
using aftest::Stereo;

namespace
{
Stereo noise (int n, unsigned seed) { return { testsig::noise (n, 0.3f, seed), testsig::noise (n, 0.3f, seed + 1) }; }
Stereo silence (int n) { return testsig::both (std::vector<float> ((size_t) n, 0.0f)); }
} // namespace

TEST (AfilterSleep, TheSongTakesTheLfoOverWhileAsleepAndItWakesAsNeverSleeping)
{
    // Synced square and sample-and-hold LFOs (their edges and held levels), stereo, with the
    // envelope moving the cutoff on a two-second release.
    for (float shape : { 4.0f, 5.0f })
        for (int block : { 64, 512 })
        {
            SCOPED_TRACE ("shape " + std::to_string ((int) shape) + ", block " + std::to_string (block));
            Rig dozing, awake;
            awake.eng->allowSleep (false);
            for (auto* r : { &dozing, &awake })
            {
                (*r)[afilter::syncIndex] = 1.0f;
                (*r)[afilter::divIndex] = 5.0f;
                (*r)[afilter::depthIndex] = 2.0f;
                (*r)[afilter::shapeIndex] = shape;
                (*r)[afilter::phaseIndex] = 60.0f;
                (*r)[afilter::amountIndex] = 2.0f;
                (*r)[afilter::releaseIndex] = 2000.0f;
                r->host.hasBpm = true;
                r->host.bpm = 100.0;
                r->host.hasPosition = true;
                r->host.ppq = 3.3;
            }
            const auto feed = [&] (const Stereo& in) {
                const auto a = dozing.run (in, block), b = awake.run (in, block);
                double d = 0.0;
                for (size_t i = 0; i < a.size(); ++i)
                    d = std::max ({ d, (double) std::abs (a.l[i] - b.l[i]), (double) std::abs (a.r[i] - b.r[i]) });
                return d;
            };
            const auto same = [&] (const char* when) {
                const auto a = dozing.report(), b = awake.report();
                for (const char* k : { "cutL", "cutR", "env", "lfoPh", "lfoN", "lfoL", "lfoR", "keyed", "rate", "circ" })
                    EXPECT_EQ ((double) a[k], (double) b[k]) << k << " " << when;
            };

            EXPECT_LE (feed (noise (48000, 3)), 0.0);
            bool slept = false;
            for (int s = 0; s < 24; ++s)
            {
                if (s == 8)
                {
                    EXPECT_TRUE (dozing.eng->isAsleep()) << "asleep before the song starts";
                    for (auto* r : { &dozing, &awake })
                        r->host.playing = true;
                }
                if (s == 16)
                    for (auto* r : { &dozing, &awake })
                        r->host.bpm = 137.0;
                EXPECT_LE (feed (silence (12000)), 1e-6);
                same ("in the silence");
                slept = slept || dozing.eng->isAsleep();
            }
            EXPECT_TRUE (slept);
            EXPECT_TRUE (dozing.eng->isAsleep()) << "the song does not wake it";
            EXPECT_LE (feed (noise (24000, 5)), 1e-6);
            EXPECT_FALSE (dozing.eng->isAsleep());
            same ("after waking");
        }
}
