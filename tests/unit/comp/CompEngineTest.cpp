#include "CompTestSupport.h"
#include "NonFiniteParams.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <cmath>
#include <thread>

using namespace comptest;

namespace
{
// One row of the table that the latency and bypass tests share; want is in samples at 48 kHz, so
// 20 ms of look-ahead is 0.020 * 48000 = 960.
struct LatencyCase
{
    int model;
    float lookMs;
    int want;
};

// Clean 0, VCA 81 (colour), FET 81 whatever the look-ahead, Opto 5 ms = 240, Vari-Mu 240 + 81.
const LatencyCase latencyCases[] = {
    { 0, 0.0f, 0 }, { 1, 0.0f, 81 }, { 2, 10.0f, 81 }, { 2, 0.0f, 81 }, { 3, 5.0f, 240 }, { 4, 5.0f, 321 }, { 0, 20.0f, 960 },
};

// A click measure: a smooth sine of amplitude A gives about A * w * w, for 220 Hz at 0.9 near
// 0.00075, while a jump between two samples shows at its full height. It needs two earlier
// samples, so the scan starts at index 2 or later.
double maxSecondDifference (const std::vector<float>& y, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = std::max<size_t> (from, 2); i < to; ++i)
        m = std::max (m, std::abs ((double) y[i] - 2.0 * y[i - 1] + y[i - 2]));
    return m;
}

// The caller keeps from + n within y; nothing here checks it.
double windowRms (const std::vector<float>& y, size_t from, size_t n) { return testsig::rms (y.data() + from, (int) n); }
} // namespace

TEST (CompEngine, LatencyByModelAndLookAhead)
{
    for (const auto& c : latencyCases)
        for (float mix : { 0.0f, 100.0f })
        {
            comp::Engine e;
            e.prepare (48000.0, 512, 2);
            auto p = plain (c.model);
            p[comp::lookIndex] = c.lookMs;
            p[comp::mixIndex] = mix;
            // The latency is already known from the parameters, before any audio has been
            // processed.
            EXPECT_EQ (e.update (p.data()), c.want);

            // A sub-threshold impulse (-40 dBFS) leaves exactly at the latency, untouched.
            std::vector<float> in (4096, 0.0f);
            in[1000] = 0.01f;
            const auto out = run (e, in, p, 256);
            EXPECT_EQ (e.latency(), c.want);
            const auto* name = comp::models[c.model].name;
            for (size_t i = 0; i < in.size(); ++i)
            {
                // The latest arrival, 1000 + 960 = 1960, still lies inside the 4096 samples, so
                // every case sees its impulse come out. Mix 0 expects the same place, so the dry
                // sound must be delayed as much as the wet.
                const float want = i == (size_t) (1000 + c.want) ? 0.01f : 0.0f;
                ASSERT_NEAR (out.l[i], want, 2e-6f) << name << " look " << c.lookMs << " mix " << mix << " @" << i;
            }
        }
}

TEST (CompEngine, BypassIsTheInputAlignedToTheRunningLatency)
{
    const auto in = testsig::noise (24000, 0.9f, 3);
    for (const auto& c : latencyCases)
    {
        comp::Engine e;
        e.prepare (48000.0, 512, 2);
        auto p = plain (c.model);
        p[comp::lookIndex] = c.lookMs;
        p[comp::bypassIndex] = 1.0f;
        // A gain of about 4 that must not be heard: the exact comparison below fails if OUTPUT
        // still acts in bypass.
        p[comp::outIndex] = 12.0f;
        const auto out = run (e, in, p);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out.l[i], i < (size_t) c.want ? 0.0f : in[i - (size_t) c.want]) << comp::models[c.model].name << " @" << i;
    }

    // Switched on while running: the bypass glides in with a 20 ms time constant and snaps to the
    // aligned input at unity once within 1e-5 (about 86 chunks).
    comp::Engine e;
    e.prepare (48000.0, 512, 2);
    auto p = plain (1);
    run (e, std::vector<float> (in.begin(), in.begin() + 12000), p);
    p[comp::bypassIndex] = 1.0f;
    const auto rest = run (e, std::vector<float> (in.begin() + 12000, in.end()), p).l;
    // 4800 samples are five time constants, leaving e^-5, under 1 percent, of the glide, hence the
    // loose bound. From 11264 = 88 * 128, just past the snap, only the aligned input may remain.
    for (size_t i = 4800; i < rest.size(); ++i)
        ASSERT_NEAR (rest[i], in[12000 + i - 81], i < 11264 ? 0.02f : 1e-6f) << i;
}

TEST (CompEngine, ModelChangeOnASteadyToneCrossfadesWithoutDipOrClick)
{
    struct Case { int from, to; };
    // Pairs with the same latency, so the two configurations play the same moment of the tone.
    const Case cases[] = { { 0, 3 }, { 3, 0 }, { 1, 2 }, { 2, 1 } };
    const auto in = testsig::sine (220.0, 48000.0, 48000, 0.9);
    for (const auto& c : cases)
    {
        comp::Engine e;
        e.prepare (48000.0, 512, 2);
        auto p = plain (c.from);
        // Change at a block that does not start on a chunk of 128: the switch chunk is the block's first.
        auto out = run (e, std::vector<float> (in.begin(), in.begin() + 24000), p, 480).l;
        p[comp::modelIndex] = (float) c.to;
        const auto rest = run (e, std::vector<float> (in.begin() + 24000, in.end()), p, 480).l;
        out.insert (out.end(), rest.begin(), rest.end());

        // 2400 samples hold exactly 11 periods of 220 Hz, so the level does not depend on where
        // the window starts.
        const double before = windowRms (out, 24000 - 2400, 2400);
        const double after = windowRms (out, 48000 - 2400, 2400);
        const double lower = std::min (before, after);
        // Each window of 218 samples is about one period and they start every 120, so they overlap
        // and a short dip cannot fall between them. The floor is 0.5 dB under the quieter of the
        // two steady levels.
        for (size_t w = 24000; w < 24000 + 2400; w += 120)
            EXPECT_GT (windowRms (out, w, 218), lower * std::pow (10.0, -0.5 / 20.0)) << c.from << "->" << c.to << " @" << w;

        // The models may shape the tone differently, so the rougher of the two settled stretches
        // sets the limit, with 10 percent to spare.
        const double steady = std::max (maxSecondDifference (out, 24000 - 4800, 24000), maxSecondDifference (out, 43200, 48000));
        EXPECT_LE (maxSecondDifference (out, 24000, 24000 + 2400), 1.1 * steady) << c.from << "->" << c.to;
    }
}

TEST (CompEngine, LookAheadChangeReportsTheNewLatencyAtOnce)
{
    comp::Engine e;
    e.prepare (48000.0, 512, 2);
    auto p = plain (0);
    // 9600 samples are 60 whole periods of 300 Hz, so the second run continues the first without a
    // step at the join.
    const auto in = testsig::sine (300.0, 48000.0, 9600, 0.05);
    run (e, in, p);
    EXPECT_EQ (e.latency(), 0);
    p[comp::lookIndex] = 5.0f;
    const auto out = run (e, in, p);
    EXPECT_EQ (e.latency(), 240);
    // Once faded over, the output is the input 240 samples late (the tone is below the threshold).
    for (size_t i = 2000; i < in.size(); ++i)
        ASSERT_NEAR (out.l[i], in[(i + in.size() - 240) % in.size()], 1e-6f) << i;
}

TEST (CompEngine, ABrokenChunkIsSilencedWhole)
{
    // An absurd output gain drives one spike past the +-1e9 guard: its whole 128-sample chunk
    // goes out silent and the chunks around it play.
    comp::Engine e;
    e.prepare (48000.0, 1024, 2);
    auto p = plain (0);
    p[comp::thrIndex] = 0.0f;
    // 190 dB is a factor of about 3.16e9: the steady 0.1 becomes 3.16e8, under the guard, and the
    // 0.5 spike 1.58e9, over it. The threshold at 0 dB keeps both below compression.
    p[comp::outIndex] = 190.0f;
    std::vector<float> in (3072, 0.1f);
    in[1000] = 0.5f;
    const auto out = run (e, in, p, 1024);
    const float g = (float) (0.1 * std::pow (10.0, 190.0 / 20.0));
    for (size_t i = 0; i < in.size(); ++i)
    {
        // Sample 1000 is in chunk 7, which covers samples 896 to 1023.
        const bool inBrokenChunk = i / 128 == 1000 / 128;
        ASSERT_EQ (out.l[i] == 0.0f, inBrokenChunk) << i;
        ASSERT_EQ (out.r[i] == 0.0f, inBrokenChunk) << i;
        if (! inBrokenChunk)
        {
            // The tolerance is relative because floats near 3e8 are spaced 32 apart.
            ASSERT_NEAR (out.l[i], g, g * 1e-5f) << i;
        }
    }
    // Not-a-number and infinite input samples are cleaned, not broken.
    comp::Engine f;
    f.prepare (48000.0, 512, 2);
    std::vector<float> odd (2048, 0.25f);
    odd[10] = std::numeric_limits<float>::quiet_NaN();
    odd[20] = std::numeric_limits<float>::infinity();
    const auto clean = run (f, odd, plain (1));
    for (float y : clean.l)
        ASSERT_TRUE (std::isfinite (y));
    EXPECT_GT (std::abs (clean.l.back()), 0.01f); // still recovering from the +64 the infinity became
}

TEST (CompEngine, ReportCarriesAtMostTheNewestFortyEightPackets)
{
    comp::Engine e;
    e.prepare (48000.0, 512, 2);
    auto p = plain (1);
    auto r = reportOf (e);
    EXPECT_FALSE ((bool) r["live"]);
    EXPECT_FALSE (r.hasProperty ("post"));

    run (e, testsig::sine (100.0, 48000.0, 100 * 256, 1.0), p, 64); // 100 packets
    r = reportOf (e);
    EXPECT_TRUE ((bool) r["live"]);
    EXPECT_EQ ((double) r["sr"], 48000.0);
    const auto* post = r["post"].getArray();
    ASSERT_NE (post, nullptr);
    ASSERT_EQ (post->size(), 48);
    for (const auto& m : *post)
    {
        EXPECT_EQ (m["type"].toString(), "meter");
        EXPECT_EQ ((int) m["span"], 256);
        EXPECT_EQ ((int) m["latency"], 81);
        EXPECT_EQ ((int) m["overruns"], 0);
        EXPECT_NEAR ((double) m["inPk"], 1.0, 1e-3);
        EXPECT_LT ((double) m["gr"], -10.0);
        EXPECT_GT ((double) m["outPk"], 0.0);
    }
    // The report before this one took the packets away, so with no audio in between there is
    // nothing left to post.
    r = reportOf (e);
    EXPECT_FALSE ((bool) r["live"]);
    EXPECT_FALSE (r.hasProperty ("post"));

    // Blocks of 300: a packet closes at the first chunk that reaches 256 samples.
    run (e, std::vector<float> (900, 0.5f), p, 300);
    r = reportOf (e);
    int span = 0;
    for (const auto& m : *r["post"].getArray())
        span += (int) m["span"];
    // At least two packets of 256 or more must have closed, and together they cannot span more
    // than the 900 samples fed. A tail too short to close a packet is not reported, so the sum may
    // fall short.
    EXPECT_GE (span, 512);
    EXPECT_LE (span, 900);
}

TEST (CompEngine, PacketRingBetweenTwoThreads)
{
    comp::Engine e;
    e.prepare (48000.0, 512, 2);
    const auto p = plain (0);
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        const auto tone = testsig::sine (300.0, 48000.0, 48000 * 4, 0.8);
        run (e, tone, p, 64);
        done = true;
    });
    int packets = 0;
    // If the audio thread finishes before the first report, the zero count still lets the body run
    // once and collect what is waiting.
    while (! done || packets == 0)
    {
        const auto r = reportOf (e);
        if (const auto* post = r["post"].getArray())
        {
            ASSERT_LE (post->size(), 48);
            for (const auto& m : *post)
            {
                ASSERT_EQ ((int) m["span"], 256);
                ASSERT_LE ((double) m["gr"], 0.0);
                // A period of 300 Hz is 160 samples, so every 256-sample packet holds a full cycle
                // and its peak comes close to 0.8.
                ASSERT_NEAR ((double) m["inPk"], 0.8, 0.05);
            }
            packets += post->size();
        }
        if (done)
            break;
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_GT (packets, 0);
    // Four seconds make 192000 / 256 = 750 packets; a higher count would mean that some were
    // delivered twice. Fewer is allowed, since a slow reader gets only the newest ones.
    EXPECT_LE (packets, 4 * 48000 / 256);
}

TEST (CompEngine, MonoBufferFeedsTheRightDetectorWithTheLeft)
{
    comp::Engine e;
    e.prepare (48000.0, 512, 1);
    const auto p = plain (0);
    juce::AudioBuffer<float> b (1, 24000);
    for (int i = 0; i < 24000; ++i)
        b.setSample (0, i, 1.0f);
    e.process (b, p.data(), nullptr);
    // The input is a constant 1.0, which is 0 dB, so the level of the last sample, half a second
    // in, is itself the settled gain in dB.
    EXPECT_NEAR (testsig::toDb (b.getSample (0, 23999)), -13.5, 0.001);
}

// A parameter that is not finite reads as its default: the compressor keeps playing as it would.
TEST (CompEngine, NonFiniteParametersReadAsDefaults)
{
    auto in = testsig::noise (9600, 0.8f, 5);
    for (size_t i = 4800; i < in.size(); ++i)
        in[i] *= 0.05f;
    testsig::expectNonFiniteReadsAsDefault (
        [] {
            auto e = std::make_unique<comp::Engine>();
            e->prepare (48000.0, 512, 2);
            return e;
        },
        comp::fullLayout(), testsig::both (in));
}
