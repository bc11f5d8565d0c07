/*
 * Runs the rack engine on a small registry of test modules and compares its output sample by
 * sample with what the chain order, gains, blend and bypass switches should give. The Rack fixture
 * holds an engine and the raw parameter array it reads; a test sets parameters, calls prepare()
 * and then pushes a signal through run(). Engine state carries over from one run() to the next,
 * which the tests of fades, latency and order changes depend on. The tests also cover saved state,
 * messages and reports, which reach the engine without passing through the audio path.
 */
#include "BrelmEngine.h"
#include "Signals.h"
#include "TestEngines.h"

#include <gtest/gtest.h>

namespace
{
// Parameter array of the test rack: in, blend, out, bypass | d1: lat, bypass | d2: lat, bypass | g: gain, bypass | none: bypass
enum { pIn, pBlend, pOut, pBypass, pD1Lat, pD1Bypass, pD2Lat, pD2Bypass, pGain, pGainBypass, pNoneBypass, pCount };

struct Rack
{
    // Builds the engine but doesn't prepare it; a test that wants processing calls prepare()
    // itself. The parameters start at 0, meaning 0 dB, no latency and no bypass, so blend and gain
    // need other values here: at 0 the blend would give the dry signal alone and g would be
    // silent.
    explicit Rack (const juce::StringArray& chain, int block = 512)
        : engine (testeng::delayRegistry(), 48000.0, block, 2, chain)
    {
        p[pBlend] = 100.0f;
        p[pGain] = 1.0f;
    }
    void prepare (int block = 512) { engine.prepare (48000.0, block, 2); }
    // Feeds the same mono signal to both channels in blocks of the given length, the last one
    // shorter if the input doesn't divide evenly, and returns the left channel. The parameters are
    // read from p at each block, so a change made between two calls takes effect in the second.
    std::vector<float> run (const std::vector<float>& in, int block)
    {
        std::vector<float> out;
        for (size_t off = 0; off < in.size(); off += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, in.size() - off);
            juce::AudioBuffer<float> b (2, n);
            b.copyFrom (0, 0, in.data() + off, n);
            b.copyFrom (1, 0, in.data() + off, n);
            ov::HostInfo h;
            engine.process (b, p.data(), &h);
            for (int i = 0; i < n; ++i)
                out.push_back (b.getSample (0, i));
        }
        return out;
    }
    brm::Engine engine;
    std::vector<float> p = std::vector<float> (pCount, 0.0f);
};
} // namespace

// At 50 % the output is half dry and half wet. Those add up to a clean copy of the input only if
// the dry path is delayed by the same 300 + 41 = 341 samples as the chain; an undelayed dry path
// would give 0.5 x[i] + 0.5 x[i - 341], a comb filter.
TEST (Rack, BlendAgainstTheAlignedDryHasNoCombFiltering)
{
    Rack rack ({ "d1", "d2" });
    rack.p[pD1Lat] = 300.0f;
    rack.p[pD2Lat] = 41.0f;
    rack.p[pBlend] = 50.0f;
    rack.prepare();
    // The latency already follows from the parameter values, before any audio has run.
    EXPECT_EQ (rack.engine.update (rack.p.data()), 341);
    const auto in = testsig::noise (20000);
    const auto out = rack.run (in, 512);
    EXPECT_EQ (rack.engine.latency(), 341);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[i], i < 341 ? 0.0f : in[i - 341], 1e-6f) << i;
}

TEST (Rack, BlendZeroIsTheDelayedInputTimesBothGains)
{
    Rack rack ({ "d1" });
    rack.p[pD1Lat] = 100.0f;
    rack.p[pBlend] = 0.0f;
    rack.p[pIn] = -6.0f;
    rack.p[pOut] = 3.0f;
    rack.prepare();
    const auto in = testsig::noise (48000);
    const auto out = rack.run (in, 256);
    // -6 dB in and +3 dB out make -3 dB, a factor of about 0.708. Both gains therefore act on the
    // dry signal too, and it keeps the chain's 100 samples of delay.
    const float g = std::pow (10.0f, -3.0f / 20.0f);
    // The comparison begins half a second in, so the start of the signal is left out of it.
    for (size_t i = 24000; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i - 100] * g, 1e-5f) << i;
}

// A repeated id keeps its first place and unknown ids are dropped. Matching is case-sensitive, so
// "D1" isn't d1.
TEST (Rack, ChainOrderFromIds)
{
    struct Case { juce::StringArray ids; juce::StringArray want; };
    const Case cases[] = {
        { { "d2", "d1", "d2", "nope" }, { "d2", "d1" } },
        { {}, {} },
        { { "D1", "x" }, {} },
        { { "g", "d1" }, { "g", "d1" } },
        { { "none", "d1" }, { "none", "d1" } }, // a module without an engine stays in the order
    };
    for (const auto& c : cases)
    {
        Rack rack ({});
        rack.engine.setOrder (c.ids);
        EXPECT_EQ (rack.engine.orderIds(), c.want) << c.ids.joinIntoString (",");
    }
}

TEST (Rack, EmptyChainAppliesOnlyTheGains)
{
    Rack rack ({});
    rack.p[pIn] = 6.0f;
    rack.p[pOut] = -6.0f;
    rack.prepare();
    const auto in = testsig::noise (4096);
    const auto out = rack.run (in, 512);
    // +6 dB and -6 dB cancel and an empty chain adds no delay, so output and input are compared at
    // the same index. The first block is left out.
    for (size_t i = 512; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i], 1e-5f);
}

// A new order is visible to report() at once, but the running chain takes it over only when the
// next block is processed. Until then the latency and the module entries still describe the old
// chain.
TEST (Rack, ReportAfterAChangeShowsTheNewOrderWithTheOldLatency)
{
    Rack rack ({ "d1" });
    rack.p[pD1Lat] = 64.0f;
    rack.p[pD2Lat] = 10.0f;
    rack.prepare();
    rack.run (testsig::noise (1024), 512);
    rack.engine.setOrder ({ "d2", "d1" });

    juce::DynamicObject report;
    rack.engine.report (&report);
    EXPECT_EQ (juce::JSON::toString (report.getProperty ("order"), true), R"(["d2", "d1"])");
    EXPECT_EQ ((int) report.getProperty ("lat"), 64);
    ASSERT_NE (report.getProperty ("mods").getDynamicObject(), nullptr);
    EXPECT_TRUE (report.getProperty ("mods").hasProperty ("d1"));
    EXPECT_FALSE (report.getProperty ("mods").hasProperty ("d2"));

    // Taken over: d2 runs (and reports), but its latency counts once it is heard, after its own
    // 10 samples and 10 ms of settling have passed through it.
    rack.run (testsig::noise (512), 512);
    juce::DynamicObject later;
    rack.engine.report (&later);
    EXPECT_EQ ((int) later.getProperty ("lat"), 64);
    EXPECT_TRUE (later.getProperty ("mods").hasProperty ("d2"));
    // Peaks restart with every report.
    juce::DynamicObject again;
    // No audio has run since the previous report, so both peaks must read 0.
    rack.engine.report (&again);
    EXPECT_EQ ((double) again.getProperty ("inPk"), 0.0);
    EXPECT_EQ ((double) again.getProperty ("outPk"), 0.0);

    // d2 needs 10 + 480 = 490 samples before it is heard. These fit into the 512 already run, yet
    // the report after that block still gave 64; after this further block the latency is 64 + 10 =
    // 74.
    rack.run (testsig::noise (512), 512);
    EXPECT_EQ (rack.engine.latency(), 74);
}

TEST (Rack, EngStateRoundTrip)
{
    Rack a ({ "g", "d2" });
    // Index 2 is the module's place in the test registry (d1, d2, g, none), not its position in
    // the chain.
    auto* gain = dynamic_cast<testeng::GainEngine*> (a.engine.moduleEngine (2));
    ASSERT_NE (gain, nullptr);
    gain->saved = "profile \"text\"";
    const auto text = a.engine.saveExtra();
    // d2 is in the order but has nothing to save, so it gets no entry under states. The quotes
    // inside the saved text must come out escaped.
    EXPECT_EQ (text, R"({"order": ["g", "d2"], "states": {"g": "profile \"text\""}})");

    Rack b ({ "d1" });
    b.engine.loadExtra (text);
    EXPECT_EQ (b.engine.orderIds(), (juce::StringArray { "g", "d2" }));
    EXPECT_EQ (dynamic_cast<testeng::GainEngine*> (b.engine.moduleEngine (2))->saved, "profile \"text\"");

    // A state saved while the module held nothing makes it forget what it holds now.
    b.engine.loadExtra (Rack ({ "g" }).engine.saveExtra());
    EXPECT_EQ (dynamic_cast<testeng::GainEngine*> (b.engine.moduleEngine (2))->saved, "");
    EXPECT_EQ (b.engine.saveExtra(), R"({"order": ["g"], "states": {}})");

    // Text that doesn't parse to an object leaves the chain alone. Any object replaces it, and an
    // order that is missing, not an array or made of unknown ids counts as empty.
    struct Case { const char* text; juce::StringArray want; };
    const Case cases[] = {
        { "", { "d1" } },               // not an object: nothing changes
        { "[1,2]", { "d1" } },
        { "{}", {} },                   // an object without an order empties the chain
        { R"({"order": []})", {} },
        { R"({"order": ["zz"]})", {} },
        { R"({"order": "d1"})", {} },
    };
    for (const auto& c : cases)
    {
        Rack r ({ "d1" });
        r.engine.loadExtra (c.text);
        EXPECT_EQ (r.engine.orderIds(), c.want) << c.text;
    }
}

TEST (Rack, MessagesReachTheChainOrAModule)
{
    Rack rack ({ "d1" });
    rack.engine.message (juce::JSON::parse (R"({"cmd":"order","order":["d2","g"]})"));
    EXPECT_EQ (rack.engine.orderIds(), (juce::StringArray { "d2", "g" }));
    rack.engine.message (juce::JSON::parse (R"({"cmd":"mod","id":"g","v":{"cmd":"listen"}})"));
    auto* gain = dynamic_cast<testeng::GainEngine*> (rack.engine.moduleEngine (2));
    EXPECT_EQ (gain->lastMessage.getProperty ("cmd", {}).toString(), "listen");
    // An unknown module id or an unknown command must leave the order as it was.
    rack.engine.message (juce::JSON::parse (R"({"cmd":"mod","id":"zz","v":1})"));
    rack.engine.message (juce::JSON::parse (R"({"cmd":"what"})"));
    EXPECT_EQ (rack.engine.orderIds(), (juce::StringArray { "d2", "g" }));
    // An order message without a list empties the chain, just as loading an object without one
    // does.
    rack.engine.message (juce::JSON::parse (R"({"cmd":"order"})"));
    EXPECT_TRUE (rack.engine.orderIds().isEmpty());
}

TEST (Rack, CrossfadedBypassIsLinearOver20msWhileTheModuleRuns)
{
    Rack rack ({ "g" });
    rack.p[pGain] = -1.0f; // the module inverts, so the crossfade is visible
    rack.prepare();
    auto* gain = dynamic_cast<testeng::GainEngine*> (rack.engine.moduleEngine (2));
    const std::vector<float> dc (2048, 1.0f);
    EXPECT_EQ (rack.run (dc, 256)[2047], -1.0f);

    rack.p[pGainBypass] = 1.0f;
    // Counted before the run, to show that the module keeps processing while it fades out and
    // afterwards.
    const int before = gain->blocks;
    const auto out = rack.run (dc, 256);
    EXPECT_GT (gain->blocks, before); // still processed while bypassed
    // 20 ms at 48 kHz are 960 samples.
    const float step = 1.0f / 960.0f;
    for (int k = 0; k < 900; ++k)
    {
        // With an input of 1 and a module output of -1, the mix is -fade + (1 - fade) = 1 - 2 *
        // fade. At k = 479 fade is 0.5 and the output 0. The loop stops at 900, short of the end
        // of the ramp.
        const float fade = 1.0f - step * (float) (k + 1);
        ASSERT_NEAR (out[(size_t) k], 1.0f - 2.0f * fade, 1e-4f) << k;
    }
    EXPECT_EQ (out[2047], 1.0f);

    rack.p[pGainBypass] = 0.0f;
    const auto back = rack.run (dc, 256);
    EXPECT_NEAR (back[479], 0.0f, 1e-3f); // half-way after 10 ms
    EXPECT_EQ (back[2047], -1.0f);
}

TEST (Rack, PrepareRestartsFadesSoABypassedModuleFadesOut)
{
    Rack rack ({ "g" });
    rack.p[pGain] = -1.0f;
    rack.p[pGainBypass] = 1.0f;
    rack.prepare();
    const auto out = rack.run (std::vector<float> (2048, 1.0f), 512);
    // Bypass was already on before prepare(), yet the fade starts from the module's side: the
    // first sample is about 1 - 2 * 959/960 = -0.998. Starting fully bypassed would give 1 here.
    EXPECT_LT (out[0], -0.99f);
    EXPECT_EQ (out[2047], 1.0f);
}

TEST (Rack, OversizedBlocksAreProcessedInPieces)
{
    Rack rack ({ "d1" });
    rack.p[pD1Lat] = 100.0f;
    rack.prepare (512);
    const auto in = testsig::noise (4096);
    // One block of 4096 samples against a prepared maximum of 512. The delay has to run on across
    // the pieces without a gap or a repeat.
    const auto out = rack.run (in, 4096);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[i], i < 100 ? 0.0f : in[i - 100], 1e-6f) << i;
}

// Without prepare() the block must come back bit for bit, with neither the -12 dB input gain nor
// the 100 samples of delay.
TEST (Rack, UnpreparedBlocksPassUntouched)
{
    Rack rack ({ "d1" });
    rack.p[pD1Lat] = 100.0f;
    rack.p[pIn] = -12.0f;
    const auto in = testsig::noise (512);
    EXPECT_EQ (rack.run (in, 512), in);
}

TEST (Rack, NonFiniteRackParametersGiveUnityAndFullBlend)
{
    Rack rack ({});
    rack.prepare();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    rack.p[pIn] = nan;
    rack.p[pOut] = std::numeric_limits<float>::infinity();
    rack.p[pBlend] = nan;
    const auto in = testsig::noise (1024);
    // Exact equality: the NaN and infinite gains must act as 0 dB and the NaN blend as 100 %.
    EXPECT_EQ (rack.run (in, 512), in);
}

TEST (Rack, AddingAModulePreparesOnlyThatModule)
{
    Rack rack ({ "d1" });
    rack.prepare();
    auto* gain = dynamic_cast<testeng::GainEngine*> (rack.engine.moduleEngine (2));
    // Taken after prepare(), so the test counts only what setOrder() adds.
    const int prepares = gain->prepares;
    rack.engine.setOrder ({ "d1", "g" });
    EXPECT_EQ (gain->prepares, prepares + 1);
    rack.engine.setOrder ({ "g", "d1" }); // already waiting: not prepared again
    EXPECT_EQ (gain->prepares, prepares + 1);
}

TEST (Rack, MetersReadTheLargestMagnitudesAndTheOutputLeavesNoSampleThatIsNotFinite)
{
    // Block lengths that leave samples over from four at a time; a not-a-number, which neither
    // peak counts, and infinities, which make the input's peak read 0 and leave the output as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // at is the position of the bad sample, or -1 for none. 37 leaves one sample over from groups
    // of four, with the NaN at 35 inside the last full group; 7 leaves three, with -inf among them
    // at 6.
    struct Case { const char* what; int n; int at; float bad; };
    const Case cases[] = { { "plain", 64, -1, 0.0f },   { "odd length", 37, -1, 0.0f }, { "one sample", 1, -1, 0.0f },
                           { "NaN", 37, 35, nan },      { "+inf", 64, 3, inf },         { "-inf at the end", 7, 6, -inf } };
    for (const auto& c : cases)
    {
        Rack rack ({});
        rack.prepare();
        auto in = testsig::noise (c.n, 0.8f, 17);
        if (c.at >= 0)
            in[(size_t) c.at] = c.bad;
        const auto out = rack.run (in, c.n);
        juce::DynamicObject report;
        rack.engine.report (&report);

        float peak = 0.0f, finite = 0.0f;
        for (int i = 0; i < c.n; ++i)
        {
            // std::max returns its first argument when the comparison is false, so a NaN in second
            // place is skipped, while an infinity becomes the peak. Swapping the arguments would
            // let the NaN through.
            peak = std::max (peak, std::abs (in[(size_t) i]));
            if (std::isfinite (in[(size_t) i]))
                finite = std::max (finite, std::abs (in[(size_t) i]));
            ASSERT_EQ (out[(size_t) i], std::isfinite (in[(size_t) i]) ? in[(size_t) i] : 0.0f) << c.what << " @" << i;
        }
        // An infinite input peak is expected to be reported as 0, whereas the output peak is that
        // of the finite samples, because the bad sample has left as 0.
        EXPECT_EQ ((double) report.getProperty ("inPk"), std::isfinite (peak) ? (double) peak : 0.0) << c.what;
        EXPECT_EQ ((double) report.getProperty ("outPk"), (double) finite) << c.what;
    }
}
