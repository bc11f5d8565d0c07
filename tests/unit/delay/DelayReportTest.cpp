// The delay's report keys across reports, parameters that are not numbers, no allocation while
// processing, and the delay in the product's rack behind its strip controls.

#include "AllocationCounter.h"
#include "DefaultRack.h"
#include "DelayRig.h"

#include <gtest/gtest.h>

#include <limits>

using delaytest::Rig;

// The frame's keys first, then the delay's in their order; the heads' times, the flavour and
// the ducking read as they are, the five peaks are those since the previous report.
TEST (DelayReport, KeysAndPeaksSinceTheLastReport)
{
    Rig rig;
    rig.plain (100.0, 0.0);
    rig[delay::flavourIndex] = 3.0f;
    rig[delay::lowcutIndex] = 200.0f;
    const auto in = delaytest::Stereo { testsig::sine (500.0, 48000.0, 24000, 0.5), testsig::sine (700.0, 48000.0, 24000, 0.25) };
    rig.run (in);
    auto r = rig.report();
    const juce::StringArray expected { "type", "inPk", "outPk", "latency", "load", "overruns", "sr", "live", "span",
                                       "fl", "duck", "tL", "tR", "wetL", "wetR", "inL", "inR", "lim" };
    juce::StringArray keys;
    for (const auto& p : r.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    EXPECT_EQ (keys, expected);
    EXPECT_EQ ((int) r["fl"], 3);
    EXPECT_EQ ((double) r["duck"], 0.0);
    EXPECT_NEAR ((double) r["tL"], 100.0, 1e-4);
    EXPECT_NEAR ((double) r["tR"], 100.0, 1e-4);
    EXPECT_NEAR ((double) r["inL"], 0.5, 1e-3);
    EXPECT_NEAR ((double) r["inR"], 0.25, 1e-3);
    EXPECT_GT ((double) r["wetL"], 0.4);
    EXPECT_LT ((double) r["wetL"], 1.0);
    EXPECT_GT ((double) r["wetR"], 0.18);
    EXPECT_LT ((double) r["wetR"], (double) r["wetL"]);
    EXPECT_EQ ((double) r["lim"], 0.0);

    r = rig.report();
    EXPECT_FALSE ((bool) r["live"]);
    for (const char* key : { "wetL", "wetR", "inL", "inR", "lim" })
        EXPECT_EQ ((double) r[key], 0.0) << key;
    EXPECT_EQ ((int) r["fl"], 3);
    EXPECT_NEAR ((double) r["tL"], 100.0, 1e-4);
}

// A parameter of the delay's own that is not a number (or infinite) is read as its default: the
// output is exactly that of the defaults. The frame's MIX, OUTPUT and Bypass never let a broken
// sample out, and the delay plays on once they are numbers again.
TEST (DelayReport, NonFiniteParametersReadAsDefaults)
{
    const auto in = testsig::noise (24000, 0.5f, 12);
    Rig plain;
    const auto expected = plain.run (in);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (int index = 0; index < delay::paramCount; ++index)
        for (float v : bad)
        {
            Rig rig;
            rig[index] = v;
            const auto out = rig.run (in);
            const bool frames = index == delay::mixIndex || index == delay::outIndex || index == delay::bypassIndex;
            for (size_t t = 0; t < in.size(); ++t)
            {
                ASSERT_TRUE (std::isfinite (out.l[t]) && std::isfinite (out.r[t])) << index << " " << v << " at " << t;
                if (! frames)
                {
                    ASSERT_EQ (out.l[t], expected.l[t]) << index << " " << v << " at " << t;
                }
            }
            rig[index] = ov::defaultsOf (delay::fullLayout())[(size_t) index];
            const auto after = rig.run (delaytest::impulse (24000, 0, 0.5f)).l;
            EXPECT_GT (delaytest::energy (after, 18240 - 200, 18240 + 200), 1e-3) << index << " " << v;
        }
}

// Through every flavour (and the switches between them), routing, hold, ducking, modulation,
// sync, FEEDBACK past unity and a sample that is not a number, nothing is allocated while processing.
TEST (DelayReport, NoAllocationWhileProcessing)
{
    Rig rig;
    auto& p = rig.p;
    rig.eng.update (p.data());
    const auto noise = testsig::noise (512, 0.9f, 13);
    juce::AudioBuffer<float> b (2, 512);
    rig.host.hasBpm = true;
    rig.host.bpm = 97.0;

    // The counter counts: this allocation is seen.
    alloccount::reset();
    alloccount::markThisThread (true);
    auto* probe = new std::vector<float> (3);
    alloccount::markThisThread (false);
    delete probe;
    ASSERT_GT (alloccount::counts().news, 0) << "operator new is not the counting one";
    alloccount::reset();

    alloccount::markThisThread (true);
    for (int round = 0; round < 96; ++round)
    {
        p[delay::flavourIndex] = (float) (round / 8 % 4);
        p[delay::modeIndex] = (float) (round / 3 % 3);
        p[delay::holdIndex] = round % 5 == 4 ? 1.0f : 0.0f;
        p[delay::duckIndex] = round % 2 == 0 ? 100.0f : 0.0f;
        p[delay::moddepthIndex] = (float) (round % 7 * 15);
        p[delay::syncIndex] = round % 4 == 0 ? 1.0f : 0.0f;
        p[delay::timeIndex] = (float) (10 + round * 20);
        p[delay::feedbackIndex] = round % 3 == 0 ? 110.0f : 60.0f;
        for (int ch = 0; ch < 2; ++ch)
            b.copyFrom (ch, 0, noise.data(), 512);
        if (round == 50)
            b.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
        rig.eng.process (b, p.data(), &rig.host);
    }
    alloccount::markThisThread (false);
    EXPECT_EQ (alloccount::counts().total(), 0);
}

// The delay on its own in the rack, driven by its strip controls: a tempo-synced Tape delay at
// TEMPO's 120 BPM (the host giving none), FEEDBACK 42 %, mixed in at 28 %. An eighth note repeats
// every quarter of a second, a quarter note every half; the tail and the report follow.
TEST (DelayReport, RunsInTheRack)
{
    for (const auto& [div, lag] : { std::pair<float, int> { 2.0f, 12000 }, std::pair<float, int> { 1.0f, 24000 } })
    {
        SCOPED_TRACE (lag);
        brm::Engine rack (48000.0, 512, 2, { "delay" });
        rack.prepare (48000.0, 512, 2);
        racktest::RackParams p;
        p["delay_div"] = div;
        rack.update (p.values.data());
        racktest::expectRunning (rack, { "delay" });
        EXPECT_EQ (rack.totalLatency(), 0);
        EXPECT_NEAR (rack.tailSeconds (p.values.data()), 8.963 * lag / 48000.0, 0.01);

        const auto in = delaytest::burst (1000.0, 48000.0, 960, lag * 3, 0.5);
        const auto out = racktest::runRack (rack, p, in).left;
        // The dry burst at 72 %, then the repeats, each 42 % of the last.
        EXPECT_NEAR (delaytest::peak (out, 0, 960), 0.72 * 0.5, 0.02);
        const double e0 = delaytest::energy (in, 0, 960);
        const double r1 = delaytest::energy (out, (size_t) lag - 200, (size_t) lag + 1200);
        const double r2 = delaytest::energy (out, (size_t) (2 * lag) - 200, (size_t) (2 * lag) + 1200);
        EXPECT_NEAR (10.0 * std::log10 (r1 / e0), delaytest::dB (0.28), 1.0);
        EXPECT_NEAR (10.0 * std::log10 (r2 / r1), delaytest::dB (0.42), 1.0);
        EXPECT_LT (delaytest::energy (out, 2000, (size_t) lag - 1000), r1 * 1e-3);

        const auto d = racktest::reportOf (rack)["mods"]["delay"];
        ASSERT_TRUE (d.isObject());
        EXPECT_EQ ((int) d["fl"], 1);
        EXPECT_NEAR ((double) d["tL"], lag / 48.0, 1e-3);
        EXPECT_NEAR ((double) d["inL"], 0.5, 1e-3);
    }
}
