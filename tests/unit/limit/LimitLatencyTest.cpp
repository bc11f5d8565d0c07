#include "LimitRig.h"
#include "NonFiniteParams.h"
#include "Signals.h"

#include <gtest/gtest.h>

using namespace limtest;

namespace
{
struct LatencyCase
{
    double fs;
    int style;
    float tp;
    float look;
    int want;
};

// look-ahead (at least 4 samples) + 98 with true peak + 81 with a clipper stage
const LatencyCase latencyCases[] = {
    { 48000.0, 0, 1.0f, 1.5f, 170 },  // the defaults
    { 44100.0, 0, 1.0f, 1.5f, 164 },  // 66.15 rounds down to 66
    { 96000.0, 0, 1.0f, 1.5f, 242 },
    { 48000.0, 1, 1.0f, 1.5f, 251 },  // Punch
    { 48000.0, 2, 1.0f, 1.5f, 251 },  // Loud
    { 48000.0, 3, 1.0f, 1.5f, 170 },  // Smooth
    { 48000.0, 0, 0.0f, 1.5f, 72 },   // true peak off
    { 48000.0, 0, 0.0f, 0.1f, 5 },    // and the shortest look-ahead
    { 48000.0, 1, 0.0f, 0.1f, 86 },
    { 48000.0, 0, 1.0f, 10.0f, 578 },
    { 8000.0, 0, 0.0f, 0.1f, 4 },     // 0.8 samples: the minimum
    { 8000.0, 0, 1.0f, 1.5f, 110 },
};
} // namespace

// The latency of each setting, and a sub-ceiling impulse leaving exactly that late at unity gain.
TEST (LimitLatency, TableAndImpulseAlignment)
{
    for (const auto& c : latencyCases)
    {
        auto p = fullDefaults();
        p[limit::styleIndex] = (float) c.style;
        p[limit::tpIndex] = c.tp;
        p[limit::lookIndex] = c.look;
        p[limit::gainIndex] = 0.0f;
        Rig rig (c.fs, p);
        const auto where = juce::String (c.fs) + " style " + juce::String (c.style) + " tp " + juce::String (c.tp)
                           + " look " + juce::String (c.look);
        EXPECT_EQ (rig.eng.update (p.data()), c.want) << where;

        const int at = 1000, n = 4000;
        Stereo in { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        in.l[at] = 0.4f;
        in.r[at] = -0.4f;
        const auto out = rig.run (in, 256);
        EXPECT_EQ (rig.eng.latency(), c.want) << where;
        for (int i = 0; i < n; ++i)
        {
            const float wantL = i == at + c.want ? 0.4f : 0.0f;
            ASSERT_NEAR (out.l[(size_t) i], wantL, 1e-6f) << where << " at " << i;
            ASSERT_NEAR (out.r[(size_t) i], -wantL, 1e-6f) << where << " at " << i;
        }
    }
}

TEST (LimitLatency, StyleValuesRoundToTheNearestAndClamp)
{
    struct Case { float v; int style; };
    const Case cases[] = { { 2.5f, 2 }, { 3.5f, 4 }, { -1.0f, 0 }, { 7.0f, 4 }, { 1.4f, 1 }, { 0.5f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (limit::styleOf (c.v), c.style) << c.v;
    // The clipper styles show in the latency.
    auto p = fullDefaults();
    p[limit::styleIndex] = 1.5f; // rounds to Loud
    Rig rig (48000.0, p);
    EXPECT_EQ (rig.eng.update (p.data()), 251);
}

// Switching true peak off: the old settings run on behind the frame's fade, the latency moves
// from 170 to 72 in the chunk where the frame switches, the output then lines up with the input
// 72 samples back, and nothing passes the ceiling on the way.
TEST (LimitLatency, TruePeakOffSwitchesAtTheFramesSwitch)
{
    auto p = fullDefaults();
    p[limit::gainIndex] = 0.0f;
    Rig quiet (48000.0, p);
    const auto tone = both (testsig::sine (1000.0, 48000.0, 48000, 0.5));
    auto outTone = quiet.run ({ std::vector<float> (tone.l.begin(), tone.l.begin() + 24064),
                                std::vector<float> (tone.r.begin(), tone.r.begin() + 24064) }, 128);
    for (size_t i = 12000; i < outTone.size(); ++i)
        ASSERT_NEAR (outTone.l[i], tone.l[i - 170], 1e-6f) << i;

    quiet.p[limit::tpIndex] = 0.0f;
    int blocks = 0;
    size_t pos = outTone.size();
    while (quiet.eng.latency() == 170 && blocks < 20)
    {
        quiet.run ({ std::vector<float> (tone.l.begin() + (long) pos, tone.l.begin() + (long) pos + 128),
                     std::vector<float> (tone.r.begin() + (long) pos, tone.r.begin() + (long) pos + 128) }, 128);
        pos += 128;
        ++blocks;
    }
    EXPECT_EQ (quiet.eng.latency(), 72);
    EXPECT_EQ (blocks, 5); // a 10 ms fade is 3.75 chunks; the switch comes on the first chunk at zero
    const auto rest = quiet.run ({ std::vector<float> (tone.l.begin() + (long) pos, tone.l.end()),
                                   std::vector<float> (tone.r.begin() + (long) pos, tone.r.end()) }, 128);
    for (size_t i = 2000; i < rest.size(); ++i)
        ASSERT_NEAR (rest.l[i], tone.l[pos + i - 72], 1e-6f) << i;

    // The same switch under heavy limiting.
    Rig loud;
    const auto noise = Stereo { testsig::noise (96000, 3.0f, 3), testsig::noise (96000, 3.0f, 4) };
    auto first = loud.run ({ std::vector<float> (noise.l.begin(), noise.l.begin() + 48000),
                             std::vector<float> (noise.r.begin(), noise.r.begin() + 48000) }, 128);
    loud.p[limit::tpIndex] = 0.0f;
    auto second = loud.run ({ std::vector<float> (noise.l.begin() + 48000, noise.l.end()),
                              std::vector<float> (noise.r.begin() + 48000, noise.r.end()) }, 128);
    EXPECT_EQ (loud.eng.latency(), 72);
    first.append (second);
    EXPECT_LE (peakOf (first), (float) fromDb (-1.0));
    EXPECT_EQ ((int) loud.report()["safety"], 0);
}

// A parameter that is not finite reads as its default: same latency, same output. (OUTPUT and
// Bypass are the frame's.)
TEST (LimitLatency, NonFiniteParametersReadAsDefaults)
{
    const auto in = Stereo { testsig::noise (9600, 1.5f, 11), testsig::noise (9600, 0.5f, 12) };
    testsig::expectNonFiniteReadsAsDefault (
        [] {
            auto e = std::make_unique<limit::Engine>();
            e->prepare (48000.0, 512, 2);
            return e;
        },
        limit::fullLayout(), in, { limit::outIndex, limit::bypassIndex });
}
