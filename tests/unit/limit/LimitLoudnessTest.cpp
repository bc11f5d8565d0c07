#include "LimitRig.h"
#include "Signals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <functional>

using namespace limtest;

namespace
{
/** libebur128 fed the same output, as the independent reference. */
struct Reference
{
    explicit Reference (double fs, unsigned channels = 2)
        : st (ebur128_init (channels, (unsigned long) fs, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I))
    {
    }
    ~Reference() { ebur128_destroy (&st); }
    Reference (const Reference&) = delete;
    Reference& operator= (const Reference&) = delete;
    void add (const Stereo& s, size_t from = 0)
    {
        std::vector<float> inter;
        for (size_t i = from; i < s.size(); ++i)
        {
            inter.push_back (s.l[i]);
            inter.push_back (s.r[i]);
        }
        ebur128_add_frames_float (st, inter.data(), inter.size() / 2);
    }
    double get (int (*fn) (ebur128_state*, double*))
    {
        double v = 0.0;
        fn (st, &v);
        return v;
    }
    double momentary() { return get (&ebur128_loudness_momentary); }
    double shortTerm() { return get (&ebur128_loudness_shortterm); }
    double integrated() { return get (&ebur128_loudness_global); }

    ebur128_state* st;
};

/** Reading in LUFS, or -200 for no reading (libebur128 gives minus infinity or very low values). */
double orNone (double lufs) { return lufs < -100.0 ? -200.0 : lufs; }

/** Unity drive and a ceiling out of the way: the module passes the programme unchanged. */
std::vector<float> meterParams()
{
    auto p = fullDefaults();
    p[limit::gainIndex] = 0.0f;
    p[limit::ceilingIndex] = 0.0f;
    return p;
}

/** n samples of a 1 kHz sine peaking at dbfs, in both channels or the left only. */
Stereo sineAt (double fs, int n, double dbfs, bool right = true)
{
    auto x = testsig::sine (1000.0, fs, n, fromDb (dbfs));
    return { x, right ? x : std::vector<float> (x.size()) };
}

Stereo noiseAt (int n, float amplitude, unsigned seed)
{
    return { testsig::noise (n, amplitude, seed), testsig::noise (n, amplitude, seed + 1) };
}
} // namespace

// The K-weighting at 48 kHz has the coefficients printed in BS.1770.
TEST (LimitLoudness, KWeightingAt48k)
{
    double shelf[5], hp[5];
    limit::kWeight (48000.0, shelf, hp);
    const double wantShelf[5] = { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (shelf[i], wantShelf[i], 1e-9) << i;
    EXPECT_NEAR (hp[3], -1.99004745483398, 1e-9);
    EXPECT_NEAR (hp[4], 0.99007225036621, 1e-9);
}

// Momentary, short-term and integrated readings against libebur128 on the same output.
TEST (LimitLoudness, AgreesWithLibebur128)
{
    struct Case
    {
        const char* name;
        double fs;
        std::function<Stereo (double fs)> make;
        double expectI; // a known value, or 0 for none
        double tolerance;
    };
    const Case cases[] = {
        { "stereo sine -20 dBFS", 48000.0, [] (double fs) { return sineAt (fs, 192000, -20.0); }, -20.0, 0.05 },
        { "sine in one channel", 48000.0, [] (double fs) { return sineAt (fs, 192000, -20.0, false); }, -23.01, 0.05 },
        { "stereo sine at 44.1k", 44100.0, [] (double fs) { return sineAt (fs, 1103 * 160, -20.0); }, -20.0, 0.05 },
        { "stereo sine at 96k", 96000.0, [] (double fs) { return sineAt (fs, 192000, -20.0); }, -20.0, 0.05 },
        { "loud then 13 LU quieter", 48000.0,
          [] (double fs) {
              auto s = sineAt (fs, 192000, -20.0);
              s.append (sineAt (fs, 192000, -33.0));
              return s;
          },
          -20.0, 0.3 }, // the three blocks across the change still count (-20.25)
        { "gated programme", 48000.0,
          [] (double fs) {
              Stereo s;
              const float levels[] = { 0.5f, 0.05f, 0.2f, 0.0001f, 0.8f, 0.01f, 0.3f };
              unsigned seed = 20;
              for (float a : levels)
                  s.append (noiseAt (57600, a, seed += 2));
              s.append (sineAt (fs, 144000, -30.0));
              return s;
          },
          0.0, 0.0 },
        { "speech-like bursts at 44.1k", 44100.0,
          [] (double fs) {
              Stereo s = noiseAt (1103 * 240, 0.3f, 40);
              for (size_t i = 0; i < s.size(); ++i)
              {
                  const double env = 0.5 + 0.5 * std::sin (2.0 * pi * 3.1 * (double) i / fs);
                  s.l[i] *= (float) (env * env * env);
                  s.r[i] *= (float) (env * env);
              }
              return s;
          },
          0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        Rig rig (c.fs, meterParams());
        const auto in = c.make (c.fs);
        const auto out = rig.run (in, 512);
        Reference ref (c.fs);
        ref.add (out);
        const auto r = rig.report();
        EXPECT_NEAR ((double) r["lufsM"], orNone (ref.momentary()), 0.1) << c.name;
        EXPECT_NEAR ((double) r["lufsS"], orNone (ref.shortTerm()), 0.1) << c.name;
        EXPECT_NEAR ((double) r["lufsI"], orNone (ref.integrated()), 0.1) << c.name;
        if (c.expectI != 0.0)
        {
            EXPECT_NEAR ((double) r["lufsI"], c.expectI, c.tolerance) << c.name;
        }
    }
}

// On a mono bus the meter measures the one channel there is: a -20 dBFS sine reads -23 LUFS, as
// libebur128 reads it with one channel, not the -20 of the same sine in both channels of a pair.
TEST (LimitLoudness, MonoBusMeasuresOneChannel)
{
    const double fs = 48000.0;
    Rig rig (fs, meterParams());
    const auto in = sineAt (fs, 192000, -20.0);
    std::vector<float> out = in.l;
    for (size_t off = 0; off < out.size(); off += 512)
    {
        const int n = (int) std::min<size_t> (512, out.size() - off);
        float* chans[1] = { out.data() + off };
        juce::AudioBuffer<float> b (chans, 1, n);
        ov::HostInfo h;
        rig.eng.process (b, rig.p.data(), &h);
    }
    Reference ref (fs, 1);
    ebur128_add_frames_float (ref.st, out.data(), out.size());
    const auto r = rig.report();
    EXPECT_NEAR ((double) r["lufsM"], orNone (ref.momentary()), 0.05);
    EXPECT_NEAR ((double) r["lufsS"], orNone (ref.shortTerm()), 0.05);
    EXPECT_NEAR ((double) r["lufsI"], orNone (ref.integrated()), 0.05);
    EXPECT_NEAR ((double) r["lufsI"], -23.01, 0.05);
    // The true peak is still that of the one channel.
    EXPECT_NEAR ((double) r["tpk"], fromDb (-20.0), 1e-3);
}

// The readings fill in over 400 ms and 3 s; silence reads none at all.
TEST (LimitLoudness, FillTimesAndSilence)
{
    {
        Rig rig (48000.0, meterParams());
        rig.silence (48000 * 4);
        const auto r = rig.report();
        for (const char* k : { "lufsM", "lufsS", "lufsI" })
            EXPECT_EQ ((double) r[k], -200.0) << k;
        EXPECT_EQ ((double) r["tpk"], 0.0);
    }
    {
        Rig rig (48000.0, meterParams());
        const auto tone = sineAt (48000.0, 19320, -20.0); // 16 pieces of 25 ms after the 170-sample delay
        rig.run (tone, 480);
        const auto r = rig.report();
        EXPECT_NEAR ((double) r["lufsM"], -20.0, 0.1);
        EXPECT_NEAR ((double) r["lufsS"], -20.0 + 10.0 * std::log10 (16.0 / 120.0), 0.2); // the rest counts as silence
        rig.run (sineAt (48000.0, 129600, -20.0), 480);
        EXPECT_NEAR ((double) rig.report()["lufsS"], -20.0, 0.1);
    }
}

// "resetMeter" restarts only the gated reading: -200 until 400 ms of new audio, then the new audio
// alone; momentary and short-term go on.
TEST (LimitLoudness, ResetMeterRestartsTheIntegratedReading)
{
    Rig rig (48000.0, meterParams());
    rig.run (sineAt (48000.0, 144000, -12.0), 1200);
    EXPECT_NEAR ((double) rig.report()["lufsI"], -12.0, 0.1);

    rig.eng.message (juce::JSON::parse (R"({"type":"resetMeter"})"));
    const auto quiet = noiseAt (144000, 0.05f, 77);
    const Stereo head { std::vector<float> (quiet.l.begin(), quiet.l.begin() + 18000),
                        std::vector<float> (quiet.r.begin(), quiet.r.begin() + 18000) };
    const Stereo tail { std::vector<float> (quiet.l.begin() + 18000, quiet.l.end()),
                        std::vector<float> (quiet.r.begin() + 18000, quiet.r.end()) };
    const auto outHead = rig.run (head, 1200);
    auto r = rig.report();
    EXPECT_EQ ((double) r["lufsI"], -200.0);
    EXPECT_GT ((double) r["lufsS"], -20.0); // still holding the loud passage

    const auto outTail = rig.run (tail, 1200);
    Reference ref (48000.0);
    ref.add (outHead);
    ref.add (outTail);
    r = rig.report();
    EXPECT_NEAR ((double) r["lufsI"], ref.integrated(), 0.1);
    EXPECT_LT ((double) r["lufsI"], -20.0);
}

// The output true peak after OUTPUT, against the independent reference.
TEST (LimitLoudness, OutputTruePeak)
{
    auto p = meterParams();
    p[limit::outIndex] = -6.0f;
    Rig rig (48000.0, p);
    // Samples at +-0.5, the wave between them at 0.707: after OUTPUT -6 dB, 0.354.
    std::vector<float> x (24000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.70710678 * std::sin (pi / 2.0 * (double) i + pi / 4.0));
    const auto out = rig.run (both (x), 512);
    const double tpk = rig.report()["tpk"];
    EXPECT_NEAR (dB (tpk), dB (TruePeak16().of (out)), 0.05);
    EXPECT_NEAR (tpk, 0.70710678 * fromDb (-6.0), 0.005);
}
