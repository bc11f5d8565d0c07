#include "DeessRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace deesstest;

namespace
{
constexpr double fs = 48000.0;
constexpr double sib = 6500.0, low = 200.0;

/** The gain rule: no reduction up to the threshold, a 4 dB knee, then dB for dB, at most RANGE. */
double rule (double over, double range)
{
    const double r = over <= 0.0 ? 0.0 : over < 4.0 ? over * over / 8.0 : over - 2.0;
    return std::min (r, range);
}

/** The sibilant's gain in dB in Split band: its share above the crossover (a Linkwitz-Riley pair,
    whose halves are in phase) turned down by g. Bilinear warping maps the ratio exactly. */
double splitGainDb (double f, double crossover, double g)
{
    const double r = std::tan (pi * f / fs) / std::tan (pi * crossover / fs);
    const double r4 = r * r * r * r;
    return dB ((1.0 + g * r4) / (1.0 + r4));
}

const char* modeName (int m) { return m == 0 ? "Wideband" : m == 1 ? "Split band" : "Dynamic bell"; }
} // namespace

// A sustained sibilant at -10 dBFS in the middle of the band over a low tone at the same level:
// the reduction follows the gain rule for each threshold and range; Wideband turns both down by
// it, Split band only the sibilant's share above the crossover, Dynamic bell only the bell.
TEST (DeessEngine, ReductionByTheGainRuleInEachMode)
{
    struct Case
    {
        float thr, range;
    };
    const Case cases[] = { { -5.0f, 8.0f }, { -12.0f, 8.0f }, { -14.0f, 8.0f }, { -20.0f, 24.0f }, { -40.0f, 8.0f } };
    const int n = 24000;
    const auto in = tones (fs, n, { { sib, fromDb (-10.0) }, { low, fromDb (-10.0) } });
    const size_t from = 14400, span = 9600; // whole cycles of both tones
    for (int mode = 0; mode < 3; ++mode)
        for (const auto& c : cases)
        {
            auto p = params (mode);
            p[deess::thrIndex] = c.thr;
            p[deess::rangeIndex] = c.range;
            Rig rig (p);
            const auto out = rig.run (in);
            const double red = rule (-10.0 - c.thr, c.range);
            const double g = fromDb (-red);
            const double sibDb = dB (amplitudeAt (out.l, from, span, sib, fs) / fromDb (-10.0));
            const double lowDb = dB (amplitudeAt (out.l, from, span, low, fs) / fromDb (-10.0));
            const double wantSib = mode == 1 ? splitGainDb (sib, 6500.0 * std::pow (2.0, -0.6), g) : -red;
            const double wantLow = mode == 0 ? -red : 0.0;
            SCOPED_TRACE (testing::Message() << modeName (mode) << " thr " << c.thr << " range " << c.range);
            EXPECT_NEAR (sibDb, wantSib, 0.15);
            EXPECT_NEAR (lowDb, wantLow, 0.15);
            EXPECT_NEAR (dB (amplitudeAt (out.r, from, span, sib, fs) / fromDb (-10.0)), sibDb, 1e-3);

            const auto rep = rig.report();
            EXPECT_NEAR ((double) rep["redL"], red, 0.1);
            EXPECT_NEAR ((double) rep["redR"], red, 0.1);
            EXPECT_NEAR ((double) rep["det"], -10.0, 0.1); // Absolute: the sine's peak level
        }
}

// Relative detection judges the band against the whole signal: a lone sibilant reads about
// 0 dB whatever its level, below -70 dB it reads lower by the amount below, and a sibilant just
// after a vowel 10 dB louder is judged against the vowel's slowly falling level.
TEST (DeessEngine, RelativeDetection)
{
    struct Level
    {
        double dbfs, det;
    };
    for (const auto& c : { Level { -10.0, 0.0 }, Level { -50.0, 0.0 }, Level { -80.0, -10.0 }, Level { -90.0, -20.0 } })
    {
        Rig rig (params (0, 0));
        rig.run (tones (fs, 9600, { { sib, fromDb (c.dbfs) } }));
        rig.report();
        rig.run (tones (fs, 4800, { { sib, fromDb (c.dbfs) } }));
        EXPECT_NEAR ((double) rig.report()["det"], c.det, 0.2) << c.dbfs;
    }

    // Vowel (300 Hz, -6 dBFS) for 200 ms, then at once a sibilant 10 dB down; thr -14, range 8.
    const int vowel = 9600, n = vowel + 24000;
    std::vector<float> in ((size_t) n);
    const auto a = tones (fs, n, { { 300.0, fromDb (-6.0) } }, 0, vowel);
    const auto b = tones (fs, n, { { sib, fromDb (-16.0) } }, vowel);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = a[(size_t) i] + b[(size_t) i];
    auto p = params (0, 0);
    p[deess::lookIndex] = 0.0f;
    Rig rig (p);
    rig.run (std::vector<float> (in.begin(), in.begin() + vowel + 240)); // 5 ms into the sibilant
    const double early = (double) rig.report()["redL"];
    rig.run (std::vector<float> (in.begin() + vowel + 240, in.end()));
    const double late = (double) rig.report()["redL"];
    // Right after the vowel it reads about -10 dB (over 4: 2 dB); once the vowel has gone, the full 8.
    EXPECT_LT (early, 3.0);
    EXPECT_GT (early, 0.5);
    EXPECT_NEAR (late, 8.0, 0.05);

    // The same sibilant from silence is taken down the full 8 dB within those 5 ms.
    Rig lone (p);
    lone.run (std::vector<float> (b.begin() + vowel - 4800, b.begin() + vowel + 240));
    EXPECT_GT ((double) lone.report()["redL"], 7.5);
}

// With a look-ahead the sound is delayed and the detector is not: the reduction is in place
// when a sibilant leaves, and is held until its end has gone out. Without one it comes late and
// lets go at once; the release then falls with its time constant.
TEST (DeessEngine, LookAheadHoldAndRelease)
{
    const int start = 4800, stop = start + 4800, n = stop + 2400;
    const auto burst = tones (fs, n, { { sib, fromDb (-10.0) } }, start, stop);
    for (float look : { 0.0f, 2.0f })
    {
        auto p = params();
        p[deess::thrIndex] = -40.0f;
        p[deess::rangeIndex] = 12.0f;
        p[deess::lookIndex] = look;
        Rig rig (p);
        const auto out = rig.run (burst);
        const size_t lat = (size_t) std::lround (look * 48.0);
        const double first = dB (peakOf (out.l, start + lat, start + lat + 12) / fromDb (-10.0));
        SCOPED_TRACE (testing::Message() << "look-ahead " << look);
        if (look > 0.0f)
            EXPECT_LT (first, -10.0); // already down when it leaves
        else
            EXPECT_GT (first, -3.0); // the detector needs time to read it
        EXPECT_NEAR (dB (amplitudeAt (out.l, start + 2400, 2400, sib, fs) / fromDb (-10.0)), -12.0, 0.1);
    }

    // The end: just before the input's sibilant has left through the look-ahead, the held
    // reduction is still whole (at 44.1 and 96 kHz the hold spans the longest look-ahead too);
    // without a look-ahead it has begun to let go at the same point.
    struct End
    {
        double rate;
        float look;
        int after; // samples after the input's sibilant stops
        bool held;
    };
    for (const auto& c : { End { 48000.0, 0.0f, 90, false }, End { 48000.0, 2.0f, 90, true },
                           End { 44100.0, 10.0f, 435, true }, End { 96000.0, 10.0f, 954, true } })
    {
        auto p = params();
        p[deess::thrIndex] = -20.0f;
        p[deess::rangeIndex] = 24.0f;
        p[deess::relIndex] = 10.0f;
        p[deess::lookIndex] = c.look;
        Rig rig (p, c.rate);
        rig.run (tones (c.rate, stop + c.after, { { sib, fromDb (-10.0) } }, start, stop));
        const double red = (double) rig.report()["redL"];
        if (c.held)
            EXPECT_NEAR (red, 8.0, 0.1) << c.rate << " " << c.look;
        else
            EXPECT_LT (red, 7.6);
    }

    // Release: from 2 dB (thr -14), RELEASE later about 2 / e dB are left.
    for (float rel : { 30.0f, 200.0f })
    {
        auto p = params();
        p[deess::lookIndex] = 0.0f;
        p[deess::relIndex] = rel;
        Rig rig (p);
        rig.run (tones (fs, 9600, { { sib, fromDb (-10.0) } }));
        EXPECT_NEAR ((double) rig.report()["redL"], 2.0, 0.06);
        rig.run (std::vector<float> ((size_t) std::lround (rel * 48.0), 0.0f));
        EXPECT_NEAR ((double) rig.report()["redL"], 2.0 / std::exp (1.0), 0.08) << rel;
    }
}

// SILENCE: a gap of digital silence, long enough for the filters to die away, gives the same
// sound, reduction and readings as a gap with a floor far below anything audible.
TEST (DeessEngine, DigitalSilenceMatchesAQuietFloor)
{
    const int len = 48000, gap = 48000;
    auto voice = tones (fs, 2 * len + gap, { { sib, fromDb (-12.0) }, { low, fromDb (-10.0) } });
    for (int i = len; i < len + gap; ++i)
        voice[(size_t) i] = 0.0f;
    auto floor = voice;
    for (int i = len; i < len + gap; ++i)
        floor[(size_t) i] = 1e-12f;

    struct Case
    {
        int detect;
        float look, rel;
        int block;
    };
    for (const auto& c : { Case { 0, 5.0f, 50.0f, 512 }, Case { 1, 0.0f, 400.0f, 64 }, Case { 1, 10.0f, 30.0f, 512 } })
    {
        SCOPED_TRACE (testing::Message() << "detect " << c.detect << " look " << c.look << " block " << c.block);
        auto p = params (1, c.detect);
        p[deess::thrIndex] = -30.0f;
        p[deess::lookIndex] = c.look;
        p[deess::relIndex] = c.rel;
        Rig a (p), b (p);
        Stereo outA, outB;
        // In pieces, each read by the report: the meters must agree through the gap too.
        for (int from = 0; from < 2 * len + gap; from += 12000)
        {
            const auto piece = [from] (const std::vector<float>& x) { return std::vector<float> (x.begin() + from, x.begin() + from + 12000); };
            outA.append (a.run (piece (voice), c.block));
            outB.append (b.run (piece (floor), c.block));
            const auto ra = a.report(), rb = b.report();
            for (const char* key : { "reduction", "det", "redL", "redR" })
                EXPECT_NEAR ((double) ra[key], (double) rb[key], 1e-3) << key << " at " << from;
        }
        double worst = 0.0;
        for (size_t i = 0; i < outA.size(); ++i)
            worst = std::max ({ worst, (double) std::abs (outA.l[i] - outB.l[i]), (double) std::abs (outA.r[i] - outB.r[i]) });
        EXPECT_LT (worst, 1e-6);
        // The sibilant after the gap is taken down as before it.
        EXPECT_GT ((double) b.report()["redL"], 1.0);
    }
}

// Relative detection in silence reads no sibilance, however low the threshold: nothing is turned
// down while nothing plays, and a vowel after silence (on a fresh engine too) starts untouched.
TEST (DeessEngine, RelativeDetectionInSilenceReadsNone)
{
    const int phrase = 24000, gap = 3 * 48000;
    const auto voice = tones (fs, phrase, { { sib, fromDb (-20.0) }, { 300.0, fromDb (-10.0) } });
    // A vowel that fades in over 20 ms (a sudden start has a click of its own in the band).
    auto vowel = tones (fs, phrase, { { 300.0, fromDb (-10.0) } });
    for (int i = 0; i < 960; ++i)
        vowel[(size_t) i] *= (float) (0.5 - 0.5 * std::cos (pi * i / 960.0));
    for (const float thr : { -60.0f, -50.0f, -14.0f })
    {
        SCOPED_TRACE (testing::Message() << "threshold " << thr);
        auto p = params (0, 0);
        p[deess::thrIndex] = thr;
        Rig rig (p), fresh (p);
        rig.run (voice);
        rig.run (std::vector<float> ((size_t) gap, 0.0f));
        rig.report();
        // A second more of silence, by which time the whole signal's level is back on its floor.
        rig.run (std::vector<float> (48000, 0.0f));
        const auto r = rig.report();
        EXPECT_LT ((double) r["reduction"], 1e-6);
        EXPECT_LE ((double) r["det"], -120.0);
        // The first 20 ms of the vowel, after the silence.
        const int lat = rig.eng.latency();
        for (Rig* r : { &rig, &fresh })
        {
            const auto out = r->run (vowel).l;
            EXPECT_NEAR (dB (testsig::rms (out.data() + lat, 960) / testsig::rms (vowel.data(), 960)), 0.0, 0.01)
                << (r == &rig ? "after silence" : "fresh");
        }
    }
}

// STEREO LINK: a sibilant on the left only takes the right down by link x the left's reduction.
TEST (DeessEngine, StereoLinkSharesTheReduction)
{
    Stereo in { tones (fs, 24000, { { sib, fromDb (-10.0) } }), tones (fs, 24000, { { low, fromDb (-10.0) } }) };
    for (float link : { 0.0f, 50.0f, 100.0f })
    {
        auto p = params();
        p[deess::thrIndex] = -40.0f;
        p[deess::linkIndex] = link;
        Rig rig (p);
        const auto out = rig.run (in);
        EXPECT_NEAR (dB (amplitudeAt (out.l, 14400, 9600, sib, fs) / fromDb (-10.0)), -8.0, 0.1) << link;
        EXPECT_NEAR (dB (amplitudeAt (out.r, 14400, 9600, low, fs) / fromDb (-10.0)), -8.0 * link / 100.0, 0.1) << link;
    }
}

// The latency is LOOKAHEAD in samples, rounded; a sound below the threshold leaves exactly that
// much later and untouched (Wideband and the bell give back the dry signal itself).
TEST (DeessEngine, LatencyIsTheLookAhead)
{
    struct Case
    {
        float look;
        double rate;
        int want;
    };
    for (const auto& c : { Case { 2.0f, 48000.0, 96 }, Case { 0.0f, 48000.0, 0 }, Case { 10.0f, 44100.0, 441 },
                           Case { 2.5f, 44100.0, 110 }, Case { 10.0f, 96000.0, 960 } })
        for (int mode : { 0, 2 })
        {
            auto p = params (mode);
            p[deess::lookIndex] = c.look;
            Rig rig (p, c.rate);
            EXPECT_EQ (rig.eng.update (p.data()), c.want);
            std::vector<float> in (4096, 0.0f);
            in[1000] = 0.01f; // -40 dBFS, under the -14 dB threshold
            const auto out = rig.run (in, 256);
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ (out.l[i], i == (size_t) (1000 + c.want) ? 0.01f : 0.0f) << c.look << " " << c.rate << " @" << i;
        }

    // Through the strip's lite controls: 2 ms at 48 kHz.
    auto lite = deess::liteMap().wrap (std::make_unique<deess::Engine>());
    lite->prepare (48000.0, 512, 2);
    const auto liteValues = ov::defaultsOf (deess::liteLayout());
    EXPECT_EQ (lite->update (liteValues.data()), 96);
}

// Listening: "cut" plays what is removed (so it and the normal output add up to the dry signal
// in Wideband and the bell), whatever MIX says; "band" plays the side-chain band undelayed;
// bypass still gives the input; an unknown text switches listening off.
TEST (DeessEngine, ListenModes)
{
    const auto in = tones (fs, 24000, { { sib, fromDb (-10.0) }, { low, fromDb (-10.0) } });
    for (int mode : { 0, 2 })
    {
        auto p = params (mode);
        p[deess::thrIndex] = -40.0f;
        Rig normal (p);
        const auto y = normal.run (in);
        for (float mix : { 100.0f, 0.0f })
        {
            p[deess::mixIndex] = mix;
            Rig cut (p);
            cut.listen ("cut");
            const auto r = cut.run (in);
            for (size_t i = 96; i < in.size(); ++i)
                ASSERT_NEAR (y.l[i] + r.l[i], in[i - 96], 2e-6) << modeName (mode) << " mix " << mix << " @" << i;
        }
        p[deess::mixIndex] = 100.0f;
    }

    // Band: a sine in the middle of the band comes out at its own level, a low tone not at all,
    // and an impulse shows it is not delayed.
    Rig band (params());
    band.listen ("band");
    const auto b = band.run (in);
    EXPECT_NEAR (dB (amplitudeAt (b.l, 14400, 9600, sib, fs) / fromDb (-10.0)), 0.0, 0.01);
    EXPECT_LT (amplitudeAt (b.l, 14400, 9600, low, fs), fromDb (-90.0));
    std::vector<float> click (1024, 0.0f);
    click[500] = 0.5f;
    const auto c = band.run (click);
    EXPECT_EQ (c.l[499], 0.0f);
    EXPECT_GT (std::abs (c.l[500]), 0.01f);

    // Bypass: the input, delayed by the look-ahead, also while listening.
    auto p = params();
    p[deess::bypassIndex] = 1.0f;
    Rig byp (p);
    byp.listen ("cut");
    const auto o = byp.run (in);
    for (size_t i = 96; i < in.size(); ++i)
        ASSERT_EQ (o.l[i], in[i - 96]) << i;

    // Off again by an unknown text: the normal output (after the 20 ms glide back).
    Rig off (params());
    off.listen ("cut");
    off.run (in);
    off.listen ("loud");
    Rig ref (params());
    ref.run (in);
    const auto u = off.run (in), v = ref.run (in);
    for (size_t i = 12000; i < in.size(); ++i)
        ASSERT_NEAR (u.l[i], v.l[i], 1e-6) << i;
}

// Parameters that are not finite or lie outside their ranges: a number takes its default or its
// nearest end, a choice that is not a number is the last of its rule (Wideband, Absolute).
// The output is that of the value it stands for, sample for sample, and always finite.
TEST (DeessEngine, NonFiniteAndOutOfRangeParameters)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int index;
        float value, same;
    };
    const Case cases[] = {
        { deess::freqIndex, nan, 6500.0f },   { deess::freqIndex, inf, 6500.0f },  { deess::freqIndex, 1e9f, 12000.0f },
        { deess::freqIndex, -5.0f, 2000.0f }, { deess::widthIndex, nan, 1.2f },    { deess::widthIndex, 0.0f, 0.3f },
        { deess::thrIndex, -inf, -14.0f },    { deess::thrIndex, -90.0f, -60.0f }, { deess::rangeIndex, nan, 8.0f },
        { deess::rangeIndex, 100.0f, 24.0f }, { deess::relIndex, 0.0f, 10.0f },    { deess::relIndex, inf, 60.0f },
        { deess::lookIndex, nan, 2.0f },      { deess::lookIndex, 50.0f, 10.0f },  { deess::lookIndex, -inf, 2.0f },
        { deess::linkIndex, nan, 100.0f },    { deess::modeIndex, nan, 0.0f },     { deess::modeIndex, 7.0f, 0.0f },
        { deess::modeIndex, 1.4f, 1.0f },     { deess::detectIndex, nan, 1.0f },   { deess::detectIndex, -0.3f, 0.0f },
    };
    auto in = testsig::noise (9600, 0.4f, 7);
    const auto s = tones (fs, 9600, { { sib, fromDb (-12.0) } });
    for (size_t i = 0; i < in.size(); ++i)
        in[i] += s[i];
    for (const auto& c : cases)
    {
        auto bad = params();
        bad[deess::thrIndex] = -30.0f;
        auto good = bad;
        bad[(size_t) c.index] = c.value;
        good[(size_t) c.index] = c.same;
        Rig a (bad), b (good);
        const auto ya = a.run (in), yb = b.run (in);
        EXPECT_EQ (a.eng.latency(), b.eng.latency()) << c.index << " " << c.value;
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (ya.l[i], yb.l[i]) << c.index << " " << c.value << " @" << i;
        EXPECT_TRUE (std::isfinite ((double) a.report()["redL"]));
    }
}

// A moving FREQUENCY changes the filters sample by sample: a tone through the crossover (no
// reduction) stays as smooth while the frequency sweeps as when it stands.
TEST (DeessEngine, MovingFrequencyIsSmooth)
{
    auto p = params (1);
    p[deess::thrIndex] = 0.0f;
    const int n = 48000;
    const auto in = tones (fs, n, { { 1000.0, 0.5 } });
    Rig rig (p);
    Stereo out = both (in);
    const int block = 128;
    for (int off = 0, k = 0; off < n; off += block, ++k)
    {
        p[deess::freqIndex] = (k / 20) % 2 == 0 ? 2000.0f : 12000.0f; // a jump every 20 blocks
        float* chans[2] = { out.l.data() + off, out.r.data() + off };
        juce::AudioBuffer<float> b (chans, 2, block);
        rig.eng.process (b, p.data(), nullptr);
    }
    double worst = 0.0;
    for (size_t i = 4800; i < (size_t) n; ++i)
        worst = std::max (worst, std::abs ((double) out.l[i] - 2.0 * out.l[i - 1] + out.l[i - 2]));
    const double steady = std::pow (2.0 * pi * 1000.0 / fs, 2.0) * 0.5; // the tone's own second difference
    EXPECT_LT (worst, 1.3 * steady); // a jump of the filters at each chunk start shows as 1.6
}
