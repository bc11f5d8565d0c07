// The denoiser's report keys and display bands, values that are not numbers in its parameters,
// no heap allocation on the audio path, and the module in the product's rack.

#include "AllocationCounter.h"
#include "DefaultRack.h"
#include "DenoiseRig.h"

#include <gtest/gtest.h>

#include <limits>

using namespace denoisetest;

namespace
{
constexpr double fs = 48000.0;

double bandAt (const juce::var& r, const char* key, int band) { return (double) r[key][band]; }
} // namespace

// After white noise in Adaptive mode: the six keys, and the 96 display bands in dB against a
// full-scale sine: the input at the noise's level, the tracked noise near it, the output lowered
// by the gain, the gain at most 0 dB, and "reduction" the bands' mean reduction. A report with no
// window since the last carries no bands.
TEST (DenoiseReport, KeysAndBandsFollowTheSound)
{
    Rig rig;
    rig[denoise::modeIndex] = 1.0f;
    rig.run (white ((int) fs * 3, 0.01));
    auto r = rig.report();
    EXPECT_EQ ((int) r["size"], 2048);
    EXPECT_FALSE ((bool) r["learning"]);
    EXPECT_FALSE ((bool) r["prof"]);
    EXPECT_TRUE ((bool) r["auto"]);
    EXPECT_EQ ((double) r["learnT"], 0.0);
    EXPECT_EQ (r["type"].toString(), "meter");
    EXPECT_FALSE (r.hasProperty ("post"));

    // sigma^2 per bin, on the scale where a full-scale sine in this window reads 10 log10 (2N / pi^2).
    const double refDb = 10.0 * std::log10 (2.0 * 2048 / (denoisetest::pi * denoisetest::pi));
    const double inDb = 10.0 * std::log10 (0.01 * 0.01) - refDb;
    double meanGain = 0.0, meanIn = 0.0, meanNoise = 0.0;
    for (int b = 0; b < 96; ++b)
    {
        for (const char* key : { "sIn", "sOut", "sNoise", "sGain" })
            ASSERT_EQ (r[key].size(), 96) << key;
        EXPECT_LE (bandAt (r, "sGain", b), 0.0) << b;
        EXPECT_NEAR (bandAt (r, "sOut", b), bandAt (r, "sIn", b) + bandAt (r, "sGain", b), 6.0) << b;
        meanGain += bandAt (r, "sGain", b) / 96.0;
        if (b >= 48)
        {
            meanIn += bandAt (r, "sIn", b) / 48.0;
            meanNoise += bandAt (r, "sNoise", b) / 48.0;
        }
    }
    // One window's bands scatter; their mean over the upper half (many bins each) does not.
    EXPECT_NEAR (meanIn, inDb, 1.0);
    EXPECT_NEAR (meanNoise, inDb, 2.0);
    EXPECT_NEAR ((double) r["reduction"], -meanGain, 1e-3);
    EXPECT_NEAR ((double) r["reduction"], 12.0, 2.0);

    r = rig.report();
    EXPECT_FALSE (r.hasProperty ("sIn"));

    rig.set ("learn", true);
    rig.run (white ((int) fs, 0.01));
    r = rig.report();
    EXPECT_TRUE ((bool) r["learning"]);
    EXPECT_NEAR ((double) r["learnT"], 1.0, 0.02);
    EXPECT_LT ((double) r["reduction"], 0.1);

    // At 48 kHz no band lies above the top bin; at 32 kHz the bands above 16 kHz do.
    Rig low (32000.0);
    low.run (white (32000, 0.01));
    r = low.report();
    EXPECT_EQ (bandAt (r, "sIn", 95), -200.0);
    EXPECT_EQ (bandAt (r, "sGain", 95), 0.0);
    EXPECT_GT (bandAt (r, "sIn", 50), -150.0);
}

// A parameter of the denoiser's own that is not a number (or infinite) reads as its default: the
// output is exactly that of the defaults. The frame's MIX, OUTPUT and Bypass never let a broken
// sample out.
TEST (DenoiseReport, NonFiniteParametersReadAsDefaults)
{
    const auto in = plusTone (white ((int) fs * 2, 0.01), 700.0, 0.2);
    Rig plain;
    const auto expected = plain.run (in);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    for (int index = 0; index < denoise::paramCount; ++index)
        for (float v : bad)
        {
            Rig rig;
            rig[index] = v;
            const auto out = rig.run (in);
            const bool frames = index == denoise::mixIndex || index == denoise::outIndex || index == denoise::bypassIndex;
            for (size_t t = 0; t < in.size(); ++t)
            {
                ASSERT_TRUE (std::isfinite (out.l[t]) && std::isfinite (out.r[t])) << index << " " << v << " at " << t;
                if (! frames)
                {
                    ASSERT_EQ (out.l[t], expected.l[t]) << index << " " << v << " at " << t;
                }
            }
        }
}

// Learning, listening, a profile arriving, a cleared profile and window-size switches: none of it
// allocates on the audio path.
TEST (DenoiseReport, NoAllocationWhileProcessing)
{
    // The counter counts: this allocation is seen.
    alloccount::reset();
    alloccount::markThisThread (true);
    auto* probe = new std::vector<float> (3);
    alloccount::markThisThread (false);
    delete probe;
    ASSERT_GT (alloccount::counts().total(), 0) << "the allocator is not the counting one";
    alloccount::reset();

    // At 192 kHz each window's work is spread over the hop after it.
    for (const double rate : { fs, 192000.0 })
    {
        Rig rig (rate);
        std::vector<float> p = rig.p;
        const auto noise = white ((int) fs, 0.01);
        juce::AudioBuffer<float> b (2, 256);
        const auto play = [&] (int blocks) {
            for (int k = 0; k < blocks; ++k)
            {
                b.copyFrom (0, 0, noise.l.data() + (k % 180) * 256, 256);
                b.copyFrom (1, 0, noise.r.data() + (k % 180) * 256, 256);
                ov::HostInfo h;
                alloccount::markThisThread (true);
                rig.eng.process (b, p.data(), &h);
                alloccount::markThisThread (false);
            }
        };
        play (200);
        rig.set ("learn", true);
        play ((int) (200 * rate / fs)); // long enough to learn a profile
        rig.set ("learn", false);
        rig.set ("listen", true);
        play (50);
        rig.eng.collectLearn();
        rig.eng.loadExtra (profileText (44100.0, [] (int) { return -40.0; }));
        play (50);
        for (float quality : { 0.0f, 2.0f, 1.0f })
        {
            p[denoise::qualityIndex] = quality;
            play (100);
        }
        rig.send (message ("profile", { { "clear", true } }));
        play (50);

        // Asleep on silence, the same messages are taken on the silence.
        const auto hush = [&] (int blocks) {
            for (int k = 0; k < blocks; ++k)
            {
                b.clear();
                ov::HostInfo h;
                alloccount::markThisThread (true);
                rig.eng.process (b, p.data(), &h);
                alloccount::markThisThread (false);
            }
        };
        hush ((int) (200 * rate / fs));
        EXPECT_TRUE (rig.eng.isAsleep()) << rate;
        rig.set ("learn", true);
        hush (20);
        rig.set ("learn", false);
        rig.set ("listen", false);
        hush (20);
        rig.eng.loadExtra (profileText (44100.0, [] (int) { return -40.0; }));
        hush (20);
        EXPECT_TRUE (rig.eng.isAsleep()) << rate;
        EXPECT_EQ (alloccount::counts().total(), 0) << rate;
        alloccount::reset();
        EXPECT_TRUE (rig.report().hasProperty ("sIn"));
    }
}

// The denoiser on its own in the rack, driven by its strip controls: it tracks the floor itself at
// Balanced quality (2048 samples of delay), so noise around a tone drops by Reduction; its report
// sits under "mods", and a profile it holds travels in the rack's saved state.
TEST (DenoiseReport, RunsInTheRack)
{
    brm::Engine rack (48000.0, 512, 2, { "denoise" });
    rack.prepare (48000.0, 512, 2);
    racktest::RackParams p;
    p["denoise_reduction"] = 20.0f;
    rack.update (p.values.data());
    racktest::expectRunning (rack, { "denoise" });
    EXPECT_EQ (rack.totalLatency(), 2048);

    const auto in = plusTone (white ((int) fs * 5, 0.01), 1000.0, 0.3).l;
    const auto out = racktest::runRack (rack, p, in).left;
    const size_t from = (size_t) fs * 3, to = in.size();
    const double got = dB (bandPower (spectrum (out, from, to), fs, 300.0, 15000.0, 1000.0))
                       - dB (bandPower (spectrum (in, from - 2048, to - 2048), fs, 300.0, 15000.0, 1000.0));
    EXPECT_NEAR (got, -20.0, 2.0);
    EXPECT_NEAR (amplitudeAt (out, 1000.0, fs, from, to), 0.3, 0.005);

    const auto d = racktest::reportOf (rack)["mods"]["denoise"];
    ASSERT_TRUE (d.isObject());
    EXPECT_EQ ((int) d["latency"], 2048);
    EXPECT_TRUE ((bool) d["auto"]);
    EXPECT_GT ((double) d["reduction"], 10.0);

    auto* m = new juce::DynamicObject();
    m->setProperty ("cmd", "mod");
    m->setProperty ("id", "denoise");
    juce::Array<juce::var> db;
    for (int i = 0; i < 2049; ++i)
        db.add (-40.0);
    m->setProperty ("v", message ("profile", { { "fs", 48000.0 }, { "db", db } }));
    rack.message (juce::var (m));
    const auto saved = rack.saveExtra();
    const auto text = juce::JSON::parse (saved)["states"]["denoise"].toString();
    EXPECT_TRUE (text.startsWith ("ovprof1 48000.00 -40.00 -40.00 "));

    brm::Engine again (48000.0, 512, 2, { "denoise" });
    again.prepare (48000.0, 512, 2);
    again.loadExtra (saved);
    EXPECT_EQ (again.saveExtra(), saved);
}
