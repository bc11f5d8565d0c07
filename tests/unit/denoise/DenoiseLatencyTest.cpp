// The denoiser's window sizes as latency, a transparent path at no reduction, silence, the tail,
// and changes of window size and settings while sound runs.

#include "DenoiseRig.h"

#include <gtest/gtest.h>

using denoisetest::Rig;

namespace
{
/** The largest step between neighbouring samples of x[from, to). */
double largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t t = from + 1; t < to; ++t)
        m = std::max (m, (double) std::abs (x[t] - x[t - 1]));
    return m;
}
} // namespace

// The window length follows QUALITY and the rate (doubling above 70 kHz and 140 kHz), and it is
// the delay, a hop (a quarter window) more above 140 kHz, where each window's work is spread over
// the hop after it: at REDUCTION 0 every gain is 1 and the output is the input delayed by exactly
// that many samples.
TEST (DenoiseLatency, WindowSizeIsTheDelay)
{
    struct Case
    {
        double rate;
        float quality;
        int size;
    };
    const Case cases[] = {
        { 48000.0, 0.0f, 1024 },  { 48000.0, 1.0f, 2048 },  { 48000.0, 2.0f, 4096 },   { 44100.0, 0.0f, 1024 },
        { 70000.0, 2.0f, 4096 },  { 70001.0, 0.0f, 2048 },  { 96000.0, 0.0f, 2048 },   { 140000.0, 1.0f, 4096 },
        { 140001.0, 1.0f, 8192 }, { 192000.0, 2.0f, 16384 }, { 48000.0, 1.6f, 4096 },  { 48000.0, -1.0f, 1024 },
        { 48000.0, 5.0f, 4096 },
    };
    for (const auto& c : cases)
    {
        const size_t delay = (size_t) (c.rate > 140000.0 ? c.size + c.size / 4 : c.size);
        Rig rig (c.rate);
        rig[denoise::qualityIndex] = c.quality;
        rig[denoise::reductionIndex] = 0.0f;
        EXPECT_EQ (rig.eng.update (rig.p.data()), (int) delay) << c.rate << " " << c.quality;

        const int n = 4 * c.size + (int) (c.rate * 0.3);
        const auto in = denoisetest::white (n, 0.1);
        const auto out = rig.run (in);
        double worst = 0.0;
        for (size_t t = (size_t) n - (size_t) c.size; t < (size_t) n; ++t)
            worst = std::max ({ worst, (double) std::abs (out.l[t] - in.l[t - delay]),
                                (double) std::abs (out.r[t] - in.r[t - delay]) });
        EXPECT_LT (worst, 1e-5) << c.rate << " " << c.quality;

        const auto r = rig.report();
        EXPECT_EQ ((int) r["latency"], (int) delay);
        EXPECT_EQ ((int) r["size"], c.size);
        EXPECT_EQ (rig.eng.tailSeconds (rig.p.data()), 0.0);
    }
}

// Windows of silence add nothing: once every window that reaches an output sample heard only
// silence (one window after the silence comes out, two after it went in) the output is exactly 0.
TEST (DenoiseLatency, SilenceComesOutAsExactZero)
{
    Rig rig;
    rig[denoise::reductionIndex] = 30.0f;
    const auto in = denoisetest::join ({ denoisetest::plusTone (denoisetest::white (96000, 0.05), 440.0, 0.3),
                                         denoisetest::white (48000, 0.0) });
    const auto out = rig.run (in);
    for (size_t t = 96000 + 2 * 2048; t < in.size(); ++t)
        ASSERT_EQ (out.l[t], 0.0f) << t;
    EXPECT_GT (denoisetest::power (out.l, 48000, 96000), 0.01);
}

// Switching QUALITY while a tone plays goes behind the frame's fade: no sample steps further than
// the tone does, and the tone comes back at the new delay.
TEST (DenoiseLatency, WindowSizeChangesWithoutClicks)
{
    Rig rig;
    const auto tone = denoisetest::plusTone (denoisetest::white (48000, 0.0005), 1000.0, 0.5);
    const double toneStep = 0.5 * 2.0 * denoisetest::pi * 1000.0 / 48000.0;
    auto all = rig.run (tone).l;
    for (float quality : { 2.0f, 0.0f, 1.0f })
    {
        rig[denoise::qualityIndex] = quality;
        const auto out = rig.run (tone).l;
        all.insert (all.end(), out.begin(), out.end());
        EXPECT_NEAR (denoisetest::amplitudeAt (out, 1000.0, 48000.0, 24000, 48000), 0.5, 0.01) << quality;
    }
    EXPECT_LT (largestStep (all, 6000, all.size()), toneStep * 1.1);
}

// Each setting moved and back again, then all at once, while a tone plays over noise loud enough
// for every change to be heard on it: in each 85 ms of output the noise stands between where it
// was and where the new settings take it (the gains glide; nothing is cleared, so it neither dips
// nor jumps), and the tone keeps its level throughout.
TEST (DenoiseLatency, SettingChangesWithoutClicks)
{
    constexpr double fs = 48000.0;
    constexpr int span = 96000, frame = 4096;
    Rig rig;
    const auto sound = denoisetest::plusTone (denoisetest::white (span, 0.02), 1000.0, 0.2);
    const auto noiseDb = [&] (const std::vector<float>& x, size_t at) {
        return denoisetest::dB (denoisetest::bandPower (denoisetest::spectrum (x, at, at + frame), fs, 3000.0, 16000.0));
    };
    const auto settledDb = [&] (const std::vector<float>& x) {
        double s = 0.0;
        int c = 0;
        for (size_t at = (size_t) span / 2; at + frame <= (size_t) span; at += frame / 2, ++c)
            s += noiseDb (x, at);
        return s / c;
    };
    auto last = rig.run (sound).l;
    last = rig.run (sound).l;
    double was = settledDb (last);

    const auto play = [&] (const char* what) {
        const auto out = rig.run (sound).l;
        const double now = settledDb (out);
        const double lo = std::min (was, now) - 2.0, hi = std::max (was, now) + 2.0;
        for (size_t at = 0; at + frame <= (size_t) span; at += frame / 2)
        {
            const double d = noiseDb (out, at);
            EXPECT_TRUE (d > lo && d < hi) << what << ": noise at " << d << " dB at " << at << ", between " << was
                                           << " and " << now;
            EXPECT_NEAR (denoisetest::dB (denoisetest::amplitudeAt (out, 1000.0, fs, at, at + frame)),
                         denoisetest::dB (0.2), 0.5)
                << what << " tone at " << at;
        }
        was = now;
    };
    const auto defaults = ov::defaultsOf (denoise::fullLayout());
    const std::pair<int, float> moves[] = { { denoise::reductionIndex, 40.0f }, { denoise::thresholdIndex, 18.0f },
                                            { denoise::smoothingIndex, 0.0f },  { denoise::releaseIndex, 0.0f },
                                            { denoise::tiltIndex, -100.0f },    { denoise::modeIndex, 1.0f } };
    for (const auto& [index, v] : moves)
    {
        rig[index] = v;
        play (denoise::fullLayout()[(size_t) index].id.toRawUTF8());
        rig.p = defaults;
        play ("back");
    }
    for (const auto& [index, v] : moves)
        rig[index] = v;
    play ("all");
    rig.p = defaults;
    play ("all back");
}

// Above 140 kHz each window's work is spread over the hop after it and comes out a hop later:
// against the same engine doing every window at once, the output is the same a hop later, through
// tracking, a learn and its profile, a profile sent in and every setting moved, in blocks of any
// size; the learned profile is the same to the level.
TEST (DenoiseLatency, SpreadWorkIsTheSameSoundAHopLater)
{
    constexpr double fs = 192000.0;
    for (const float quality : { 0.0f, 1.0f, 2.0f })
    {
        Rig spread (fs), plain (fs, false);
        for (Rig* r : { &spread, &plain })
            (*r)[denoise::qualityIndex] = quality;
        const int lag = spread.eng.update (spread.p.data()) - plain.eng.update (plain.p.data());
        EXPECT_EQ (lag, (1024 << (int) quality) * 4 / 4) << quality;

        const auto sound = denoisetest::plusTone (denoisetest::pink ((int) fs, 0.02, 5), 440.0, 0.2, fs);
        std::vector<float> a, b;
        const auto play = [&] {
            const auto x = spread.run (sound, 64).l, y = plain.run (sound, 200).l;
            a.insert (a.end(), x.begin(), x.end());
            b.insert (b.end(), y.begin(), y.end());
        };
        const auto both = [&] (auto&& change) {
            change (spread);
            change (plain);
        };
        play();
        both ([] (Rig& r) { r.set ("learn", true); });
        play();
        both ([] (Rig& r) { r.set ("learn", false); });
        play();
        const auto mine = spread.posts(), theirs = plain.posts();
        ASSERT_EQ (mine.size(), 1u);
        ASSERT_EQ (theirs.size(), 1u);
        EXPECT_EQ (juce::JSON::toString (mine[0]["db"]), juce::JSON::toString (theirs[0]["db"]));
        both ([] (Rig& r) {
            r[denoise::reductionIndex] = 30.0f;
            r[denoise::tiltIndex] = 40.0f;
            r[denoise::smoothingIndex] = 10.0f;
        });
        play();
        both ([] (Rig& r) {
            r[denoise::modeIndex] = 1.0f;
            r[denoise::thresholdIndex] = -6.0f;
            r[denoise::releaseIndex] = 0.0f;
        });
        play();
        both ([] (Rig& r) {
            r[denoise::modeIndex] = 0.0f;
            juce::Array<juce::var> db;
            for (int i = 0; i < denoise::profilePoints; ++i)
                db.add (-60.0 - i * 0.01);
            r.send (denoisetest::message ("profile", { { "fs", 96000.0 }, { "db", db } }));
        });
        play();

        double worst = 0.0, level = 0.0;
        for (size_t t = 0; t + (size_t) lag < a.size(); ++t)
        {
            worst = std::max (worst, (double) std::abs (a[t + (size_t) lag] - b[t]));
            level = std::max (level, (double) std::abs (b[t]));
        }
        EXPECT_LT (worst, 1e-6) << quality;
        EXPECT_GT (level, 0.1) << quality;
    }
}
