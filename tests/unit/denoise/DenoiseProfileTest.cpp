// Learning a noise profile and reducing by it, learns too short to use, a click inside a learn,
// the profile's text through save and load, hostile texts and profile messages, and a profile
// taken at another rate.

#include "DenoiseRig.h"

#include <gtest/gtest.h>

using namespace denoisetest;

namespace
{
constexpr double fs = 48000.0;
constexpr int lat = 2048;
constexpr int hop = 512;

/** White noise's power per bin on the engine's scale, in dB: with the sine window (whose squares
    average 1/2) both channels' |X_k|^2 / N add up to sigma^2. */
double whiteLevelDb (double rms) { return 10.0 * std::log10 (rms * rms); }

/** Learns from `windows` hops of this noise (after two seconds of it unlearned) and returns the
    posts of the next report. */
std::vector<juce::var> learn (Rig& rig, const Stereo& noise, int windows)
{
    EXPECT_LE (96000 + (size_t) windows * hop, noise.size());
    rig.run (Stereo { { noise.l.begin(), noise.l.begin() + 96000 }, { noise.r.begin(), noise.r.begin() + 96000 } });
    rig.set ("learn", true);
    const size_t n = (size_t) windows * hop;
    rig.run (Stereo { { noise.l.begin() + 96000, noise.l.begin() + 96000 + (long) n },
                      { noise.r.begin() + 96000, noise.r.begin() + 96000 + (long) n } });
    rig.set ("learn", false);
    rig.run (white (hop, 0.0));
    return rig.posts();
}

std::vector<double> levelsOf (const juce::var& post)
{
    std::vector<double> out;
    if (const auto* a = post["db"].getArray())
        for (const auto& v : *a)
            out.push_back ((double) v);
    return out;
}

double meanOver (const std::vector<double>& v, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += v[i];
    return s / (double) (to - from);
}
} // namespace

// Two seconds of white noise learned: the output meanwhile is the input delayed, the post carries
// the profile at the noise's level, and in Learned mode that noise then drops by REDUCTION while
// a tone over it keeps its level.
TEST (DenoiseProfile, LearnsNoiseThenReducesIt)
{
    Rig rig;
    const auto noise = white ((int) fs * 12, 0.01);
    rig.run (Stereo { { noise.l.begin(), noise.l.begin() + 96000 }, { noise.r.begin(), noise.r.begin() + 96000 } });
    rig.set ("learn", true);
    const Stereo during { { noise.l.begin() + 96000, noise.l.begin() + 192000 },
                          { noise.r.begin() + 96000, noise.r.begin() + 192000 } };
    const auto heard = rig.run (during);
    EXPECT_TRUE ((bool) rig.report()["learning"]);
    rig.set ("learn", false);
    for (size_t t = 24000; t < during.size(); ++t)
        ASSERT_NEAR (heard.l[t], during.l[t - lat], 1e-5) << t;

    rig.run (white (hop, 0.0));
    const auto posts = rig.posts();
    ASSERT_EQ (posts.size(), 1u);
    EXPECT_EQ (posts[0]["type"].toString(), "profile");
    EXPECT_EQ ((double) posts[0]["fs"], fs);
    EXPECT_NEAR ((double) posts[0]["seconds"], 187.0 * hop / fs, 2.0 * hop / fs);
    const auto db = levelsOf (posts[0]);
    ASSERT_EQ (db.size(), 2049u);
    EXPECT_NEAR (meanOver (db, 40, 2000), whiteLevelDb (0.01), 0.3);
    for (double v : db)
        EXPECT_EQ ((float) (std::round (v * 100.0) / 100.0), (float) v);

    const auto r = rig.report();
    EXPECT_TRUE ((bool) r["prof"]);
    EXPECT_FALSE ((bool) r["auto"]);
    EXPECT_FALSE ((bool) r["learning"]);

    const auto in = plusTone (Stereo { { noise.l.begin() + 192000, noise.l.end() }, { noise.r.begin() + 192000, noise.r.end() } },
                              1000.0, 0.3);
    const auto out = rig.run (in);
    const size_t from = 48000, to = in.size();
    const double got = dB (bandPower (spectrum (out.l, from, to), fs, 300.0, 15000.0, 1000.0))
                       - dB (bandPower (spectrum (in.l, from - lat, to - lat), fs, 300.0, 15000.0, 1000.0));
    EXPECT_NEAR (got, -12.0, 1.0);
    EXPECT_NEAR (amplitudeAt (out.l, 1000.0, fs, from, to), amplitudeAt (in.l, 1000.0, fs, from - lat, to - lat), 0.003);
}

// A learn of at most three windows, of silence, or of less than half a second (one hop allowed
// for) learns nothing and keeps the profile held before; 46 windows at 48 kHz are enough.
TEST (DenoiseProfile, LearnsTooShortKeepThePreviousProfile)
{
    Rig rig;
    const auto noise = white ((int) fs * 5, 0.01);
    ASSERT_EQ (learn (rig, noise, 200).size(), 1u);
    const auto before = rig.eng.saveExtra();
    ASSERT_TRUE (before.startsWith ("ovprof1 48000.00 "));

    auto posts = learn (rig, noise, 3);
    ASSERT_EQ (posts.size(), 1u);
    EXPECT_TRUE ((bool) posts[0]["empty"]);
    EXPECT_FALSE (posts[0].hasProperty ("short"));

    rig.set ("learn", true);
    rig.run (white (48000, 0.0));
    rig.set ("learn", false);
    rig.run (white (hop, 0.0));
    posts = rig.posts();
    ASSERT_EQ (posts.size(), 1u);
    EXPECT_TRUE ((bool) posts[0]["empty"]);

    posts = learn (rig, scaled (noise, 10.0), 40);
    ASSERT_EQ (posts.size(), 1u);
    EXPECT_TRUE ((bool) posts[0]["empty"]);
    EXPECT_TRUE ((bool) posts[0]["short"]);
    EXPECT_NEAR ((double) posts[0]["seconds"], 40.0 * hop / fs, 1e-4);
    EXPECT_EQ ((double) posts[0]["need"], 0.5);
    EXPECT_EQ (rig.eng.saveExtra(), before);

    posts = learn (rig, scaled (noise, 10.0), 46);
    ASSERT_EQ (posts.size(), 1u);
    EXPECT_NEAR ((double) posts[0]["seconds"], 46.0 * hop / fs, 1e-4);
    EXPECT_NEAR (meanOver (levelsOf (posts[0]), 40, 2000), whiteLevelDb (0.1), 0.5);
}

// A loud click inside a five-second learn lifts the stretches that hold it far above the median
// of their bins: they are left out, and the profile is that of the noise alone.
TEST (DenoiseProfile, ClickInsideALearnIsLeftOut)
{
    const auto noise = white ((int) fs * 8, 0.01);
    auto clicked = noise;
    for (size_t t = 96000 + 120000; t < 96000 + 120000 + 8; ++t)
        clicked.l[t] = clicked.r[t] = 0.9f;
    Rig clean, rig;
    const auto plain = levelsOf (learn (clean, noise, 470)[0]);
    const auto got = levelsOf (learn (rig, clicked, 470)[0]);
    ASSERT_EQ (got.size(), 2049u);
    EXPECT_NEAR (meanOver (got, 40, 2040), meanOver (plain, 40, 2040), 0.1);
    for (size_t i = 40; i < 2040; ++i)
        ASSERT_NEAR (got[i], plain[i], 0.5) << i;
}

// The held profile saved as text and loaded into a fresh engine: the same text back byte for
// byte, the same levels and rate posted on request, and the same sound from both engines.
TEST (DenoiseProfile, SavedTextRestoresTheProfileExactly)
{
    Rig rig;
    const auto noise = white ((int) fs * 6, 0.01);
    learn (rig, noise, 200);
    const auto text = rig.eng.saveExtra();
    EXPECT_EQ (juce::StringArray::fromTokens (text, " ", "").size(), 2051);
    EXPECT_FALSE (text.endsWithChar (' '));

    Rig other;
    other.eng.loadExtra (text);
    EXPECT_EQ (other.eng.saveExtra(), text);
    other.send (message ("wantProfile"));
    rig.send (message ("wantProfile"));
    const auto mine = rig.posts(), theirs = other.posts();
    ASSERT_EQ (theirs.size(), 1u);
    EXPECT_TRUE ((bool) theirs[0]["quiet"]);
    EXPECT_EQ ((double) theirs[0]["fs"], fs);
    EXPECT_EQ (levelsOf (theirs[0]), levelsOf (mine[0]));

    // A switch to Fine clears both engines' signal state at the same moment: from there on only
    // the profile tells them apart.
    const auto in = plusTone (white ((int) fs * 2, 0.01, 7), 1000.0, 0.2);
    rig.run (in);
    other.run (in);
    rig[denoise::qualityIndex] = other[denoise::qualityIndex] = 2.0f;
    const auto a = rig.run (in), b = other.run (in);
    for (size_t t = 24000; t < in.size(); ++t)
        ASSERT_EQ (a.l[t], b.l[t]) << t;
    EXPECT_TRUE ((bool) other.report()["prof"]);
}

// Texts that are not a profile at all (wrong token count, wrong tag, empty) say "no profile" and
// clear it; texts with a rate or a level out of range are refused and change nothing.
TEST (DenoiseProfile, BadTextsClearOrChangeNothing)
{
    const auto good = profileText (44100.0, [] (int i) { return -80.0 + i * 0.01; });
    auto withToken = [&] (int index, const juce::String& token) {
        auto t = juce::StringArray::fromTokens (good, " ", "");
        t.set (index, token);
        return t.joinIntoString (" ");
    };
    struct Case
    {
        const char* what;
        juce::String text;
        bool clears;
    };
    const Case cases[] = {
        { "2050 tokens", good.upToLastOccurrenceOf (" ", false, false), true },
        { "2052 tokens", good + " 0.00", true },
        { "a double space", good.replaceFirstOccurrenceOf (" ", "  "), true },
        { "wrong tag", withToken (0, "ovprof2"), true },
        { "empty", {}, true },
        { "not text", juce::String::fromUTF8 ("\xff\xfe ovprof1"), true },
        { "rate too low", withToken (1, "4000.00"), false },
        { "rate too high", withToken (1, "768000.01"), false },
        { "rate not a number", withToken (1, "fast"), false },
        { "level too high", withToken (700, "1000000"), false },
        { "level too low", withToken (2050, "-1e6"), false },
        { "level infinite", withToken (2, "1e400"), false },
        { "level not a number", withToken (900, "x"), false },
        { "level with a unit", withToken (3, "-80.00dB"), false },
        { "level empty of digits", withToken (2050, "-"), false },
        { "rate with a unit", withToken (1, "44100.00Hz"), false },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.eng.loadExtra (good);
        ASSERT_EQ (rig.eng.saveExtra(), good);
        rig.run (white (4096, 0.01));
        rig.eng.loadExtra (c.text);
        rig.run (white (4096, 0.01));
        EXPECT_EQ (rig.eng.saveExtra(), c.clears ? juce::String() : good) << c.what;
        EXPECT_EQ ((bool) rig.report()["prof"], ! c.clears) << c.what;
    }

    // Levels are held to -200..60 dB, and one that rounds to zero is written without a sign.
    Rig rig;
    rig.eng.loadExtra (withToken (2, "75").replace (" -79.99 ", " -300 ").replace (" -79.98 ", " -0.004 "));
    const auto saved = juce::StringArray::fromTokens (rig.eng.saveExtra(), " ", "");
    ASSERT_EQ (saved.size(), 2051);
    EXPECT_EQ (saved[2], "60.00");
    EXPECT_EQ (saved[3], "-200.00");
    EXPECT_EQ (saved[4], "0.00");
    EXPECT_EQ (saved[5], "-79.97");
}

// Profile messages: a clear answers the next request with "none"; a profile of the wrong length,
// at a rate out of range or with a level out of range is ignored; a good one is held with its
// levels held to range and rounded to 0.01 dB.
TEST (DenoiseProfile, ProfileMessages)
{
    const auto dbArray = [] (int count, double level, int badAt = -1, double bad = 0.0) {
        juce::Array<juce::var> a;
        for (int i = 0; i < count; ++i)
            a.add (i == badAt ? bad : level);
        return juce::var (a);
    };
    Rig rig;
    rig.send (message ("profile", { { "fs", 48000.0 }, { "db", dbArray (2049, -50.004, 3, -12.3456) } }));
    rig.run (white (4096, 0.01));
    EXPECT_TRUE ((bool) rig.report()["prof"]);
    const auto held = rig.eng.saveExtra();
    EXPECT_TRUE (held.startsWith ("ovprof1 48000.00 -50.00 -50.00 -50.00 -12.35 -50.00 "));

    // A level just under zero rounds to a negative zero: it is written 0.00 and loads back.
    rig.send (message ("profile", { { "fs", 48000.0 }, { "db", dbArray (2049, -0.004) } }));
    const auto zero = rig.eng.saveExtra();
    EXPECT_TRUE (zero.startsWith ("ovprof1 48000.00 0.00 0.00 "));
    EXPECT_FALSE (zero.contains ("-0.00"));
    rig.eng.loadExtra (zero);
    EXPECT_EQ (rig.eng.saveExtra(), zero);
    rig.send (message ("profile", { { "fs", 48000.0 }, { "db", dbArray (2049, -50.004, 3, -12.3456) } }));

    const juce::var ignored[] = {
        message ("profile", { { "fs", 48000.0 }, { "db", dbArray (2048, -50.0) } }),
        message ("profile", { { "fs", 7999.0 }, { "db", dbArray (2049, -50.0) } }),
        message ("profile", { { "fs", 48000.0 }, { "db", dbArray (2049, -50.0, 9, 1e6) } }),
        message ("profile", { { "fs", 48000.0 }, { "db", dbArray (2049, -50.0, 9, std::nan ("")) } }),
        message ("profile", { { "fs", 48000.0 } }),
        message ("profiles", { { "clear", true } }),
    };
    for (const auto& m : ignored)
    {
        rig.send (m);
        EXPECT_EQ (rig.eng.saveExtra(), held) << juce::JSON::toString (m, true);
    }

    rig.send (message ("profile", { { "fs", 96000.0 }, { "db", dbArray (2049, 75.0, 0, -300.0) } }));
    EXPECT_TRUE (rig.eng.saveExtra().startsWith ("ovprof1 96000.00 -200.00 60.00 60.00 "));

    rig.send (message ("profile", { { "clear", true } }));
    rig.send (message ("wantProfile"));
    rig.run (white (4096, 0.01));
    const auto r = rig.report();
    EXPECT_FALSE ((bool) r["prof"]);
    EXPECT_TRUE ((bool) r["auto"]);
    const auto* post = r["post"].getArray();
    ASSERT_NE (post, nullptr);
    ASSERT_EQ (post->size(), 1);
    EXPECT_TRUE ((bool) (*post)[0]["none"]);
    EXPECT_EQ (rig.eng.saveExtra(), juce::String());
}

// A profile taken at 44.1 kHz fits a 96 kHz engine by frequency: above 22.05 kHz the profile's
// top level is the noise. A profile that knows noise only at its top bins reduces white noise
// above 22 kHz and leaves the rest alone.
TEST (DenoiseProfile, ProfileFromAnotherRateMapsByFrequency)
{
    constexpr double rate = 96000.0;
    Rig rig (rate);
    rig[denoise::qualityIndex] = 0.0f; // 2048 at 96 kHz
    rig.eng.loadExtra (profileText (44100.0, [] (int i) { return i >= 2000 ? whiteLevelDb (0.01) : -200.0; }));
    const int n = (int) rate * 4;
    const auto in = white (n, 0.01);
    const auto out = rig.run (in);
    const auto so = spectrum (out.l, (size_t) rate, (size_t) n), si = spectrum (in.l, (size_t) rate - 2048, (size_t) n - 2048);
    EXPECT_NEAR (dB (bandPower (so, rate, 24000.0, 46000.0)) - dB (bandPower (si, rate, 24000.0, 46000.0)), -12.0, 1.5);
    EXPECT_NEAR (dB (bandPower (so, rate, 1000.0, 20000.0)) - dB (bandPower (si, rate, 1000.0, 20000.0)), 0.0, 0.3);
}

// A learn that moves to another window size goes on there with a stretch table of its own: what
// an earlier learn at that size left behind (here: loud noise) never enters the new profile.
TEST (DenoiseProfile, LearnAcrossAWindowSizeChangeKeepsToItsOwnNoise)
{
    Rig rig;
    rig[denoise::qualityIndex] = 2.0f;
    const auto loud = white ((int) fs * 6, 0.1, 21);
    ASSERT_EQ (learn (rig, loud, 130).size(), 1u);

    rig[denoise::qualityIndex] = 1.0f;
    const auto quiet = white ((int) fs * 3, 0.01, 22);
    rig.run (Stereo { { quiet.l.begin(), quiet.l.begin() + 48000 }, { quiet.r.begin(), quiet.r.begin() + 48000 } });
    rig.set ("learn", true);
    rig.run (Stereo { { quiet.l.begin() + 48000, quiet.l.begin() + 72000 }, { quiet.r.begin() + 48000, quiet.r.begin() + 72000 } });
    rig[denoise::qualityIndex] = 2.0f;
    rig.run (Stereo { { quiet.l.begin() + 72000, quiet.l.end() }, { quiet.r.begin() + 72000, quiet.r.end() } });
    rig.set ("learn", false);
    rig.run (white (4096, 0.0));
    const auto posts = rig.posts();
    ASSERT_EQ (posts.size(), 1u);
    EXPECT_NEAR (meanOver (levelsOf (posts[0]), 40, 2000), whiteLevelDb (0.01), 0.5);
    EXPECT_EQ ((int) rig.report()["size"], 4096);
}
