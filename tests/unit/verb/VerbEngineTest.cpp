// The reverb engine driven with real signals: impulse timing, tail length, decay time, stability
// at extreme settings, hold, sleep and the report.

#include "Signals.h"
#include "VerbRig.h"
#include "dsp/OvBiquadCoeffs.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace verb;
using verbtest::Rig;

namespace
{
/** Energy of x in consecutive windows of w samples from start. */
std::vector<double> windowEnergy (const std::vector<float>& x, size_t start, size_t w)
{
    std::vector<double> e;
    // A last window that does not fit whole is dropped, so energies stay comparable; a signal too
    // short for one window gives an empty result.
    for (size_t off = start; off + w <= x.size(); off += w)
    {
        double s = 0.0;
        for (size_t i = off; i < off + w; ++i)
            s += (double) x[i] * x[i];
        e.push_back (s);
    }
    return e;
}

/** T30 of x at 1 kHz: two band-passes, energy backward-integrated from `from` samples on (past the
    direct part and the reflections), twice the time from -5 to -35 dB. */
double t30At1k (const std::vector<float>& x, double fs, size_t from)
{
    const auto c = ov::biquad (ov::biquadBandPass, 1000.0, 2.0, fs);
    double z[2][2] {};
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = x[i];
        // Each filter keeps two states, and the output of the first becomes the input of the
        // second through v.
        for (auto& s : z)
        {
            const double o = c.b0 * v + s[0];
            // s[0] must be renewed before s[1], since it needs the previous sample's s[1].
            s[0] = c.b1 * v - c.a1 * o + s[1];
            s[1] = c.b2 * v - c.a2 * o;
            v = o;
        }
        y[i] = v * v;
    }
    // The filters have already run over the skipped part, so their start-up does not fall into the
    // measured stretch. `from` must lie inside the signal.
    y.erase (y.begin(), y.begin() + (long) from);
    std::vector<double> edc (y.size());
    double acc = 0.0;
    // Summing from the end makes edc[i] the energy still to come after sample i, a smoothly
    // falling curve where the squared samples would jitter. The decrement inside the condition
    // lets an unsigned index reach 0 and stop.
    for (size_t i = y.size(); i-- > 0;)
        edc[i] = acc += y[i];
    size_t i5 = 0, i35 = 0;
    for (size_t i = 0; i < edc.size(); ++i)
    {
        const double db = 10.0 * std::log10 (edc[i] / edc[0]);
        // Zero doubles as "not found yet", which works because the curve starts at 0 dB and so
        // cannot cross -5 dB at index 0.
        if (i5 == 0 && db <= -5.0)
            i5 = i;
        // The signal must be long enough to fall this far, or i35 stays unset and the result means
        // nothing.
        if (db <= -35.0)
        {
            i35 = i;
            break;
        }
    }
    // For a 2.2 s decay, 30 dB takes 1.1 s, and doubling it gives the time for 60 dB.
    return 2.0 * (double) (i35 - i5) / fs;
}

std::vector<float> impulse (size_t n, float v = 1.0f)
{
    std::vector<float> x (n, 0.0f);
    x[0] = v;
    return x;
}
} // namespace

TEST (VerbEngine, StripImpulseTimingFromPreDelayAndReflections)
{
    Rig rig (true);
    std::vector<float> L, R;
    // The right input is empty, so it is silent: the dry impulse shows on the left only, and
    // whatever the right carries comes from the reverb. With blocks of 256, the first left
    // reflection at sample 1455 falls in the sixth block, so the delay has to carry across block
    // borders.
    rig.run (impulse (4096), {}, L, R, 256);
    EXPECT_FLOAT_EQ (L[0], 0.7f);
    for (int i = 1; i <= 1454; ++i)
        ASSERT_EQ (L[(size_t) i], 0.0f) << i;
    EXPECT_NE (L[1455], 0.0f);
    for (int i = 0; i < 2229; ++i)
        ASSERT_EQ (R[(size_t) i], 0.0f) << i;
    EXPECT_NE (R[2229], 0.0f);
}

TEST (VerbEngine, TailSeconds)
{
    Rig strip (true);
    EXPECT_NEAR (strip.engine->tailSeconds (strip.p.data()), 2.96, 1e-6);

    Rig full;
    // tailSeconds reads the values handed to it, so no update or run is needed between these
    // changes. Hold would ring without end, and the engine reports a finite 60 s for it.
    full.p[holdIndex] = 1.0f;
    EXPECT_EQ (full.engine->tailSeconds (full.p.data()), 60.0);
    full.p[holdIndex] = 0.0f;
    full.p[decayIndex] = 20.0f;
    full.p[predelayIndex] = 250.0f;
    EXPECT_NEAR (full.engine->tailSeconds (full.p.data()), 24.55, 1e-5);
    // A decay of 50 gives the same tail as 20, so values above 20 are limited before the sum.
    full.p[decayIndex] = 50.0f;
    EXPECT_NEAR (full.engine->tailSeconds (full.p.data()), 24.55, 1e-5);
}

TEST (VerbEngine, T30At1kHzFollowsDecayInEveryFlavour)
{
    for (int flavour = 0; flavour < 5; ++flavour)
        for (float decay : { 0.6f, 2.2f, 7.0f })
        {
            Rig rig;
            rig.p[flavourIndex] = (float) flavour;
            rig.p[decayIndex] = decay;
            // No damping and a bass ratio of 1 ask for the same decay at all frequencies, and full
            // mix removes the dry impulse, so the band at 1 kHz shows the decay setting alone.
            rig.p[dampingIndex] = 0.0f;
            rig.p[bassIndex] = 1.0f;
            rig.p[mixIndex] = 100.0f;
            rig.p[predelayIndex] = 0.0f;
            std::vector<float> L, R;
            // The run has to outlast the -35 dB point by far, because the backward sum misses what
            // lies beyond its end. At 2.2 s it lasts 3.26 s, while -35 dB comes about 1.28 s after
            // the skipped 0.15 s.
            rig.run (impulse ((size_t) (rig.fs * (1.3 * decay + 0.4))), {}, L, R);
            const double t30 = t30At1k (L, rig.fs, (size_t) (0.15 * rig.fs));
            EXPECT_NEAR (t30, decay, 0.05 * decay) << "flavour " << flavour << " decay " << decay;
        }
}

TEST (VerbEngine, TailEnergyNeverRisesAtExtremeSettings)
{
    struct Case { int flavour; float size, decay, damping, bass, mod, diffusion; };
    // Each row puts the controls at their ends in a different mix, such as longest decay with the
    // strongest bass, or shortest decay with full damping.
    const Case cases[] = {
        { 1, 100, 20, 0, 2.5f, 100, 100 },
        { 4, 100, 20, 100, 0.25f, 100, 100 },
        { 0, 0, 0.2f, 100, 2.5f, 100, 0 },
        { 3, 0, 20, 0, 2.5f, 0, 100 },
        { 2, 100, 0.2f, 0, 0.25f, 100, 100 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.p[flavourIndex] = (float) c.flavour;
        rig.p[sizeIndex] = c.size;
        rig.p[decayIndex] = c.decay;
        rig.p[dampingIndex] = c.damping;
        rig.p[bassIndex] = c.bass;
        rig.p[modIndex] = c.mod;
        rig.p[diffusionIndex] = c.diffusion;
        rig.p[mixIndex] = 100.0f;
        rig.p[predelayIndex] = 250.0f;
        auto in = testsig::noise (24000, 0.5f, 7);
        // Half a second of noise is followed by silence up to eight seconds, so everything
        // measured later is the reverb's own tail.
        in.resize ((size_t) (rig.fs * 8), 0.0f);
        std::vector<float> L, R;
        rig.run (in, in, L, R);
        for (size_t i = 0; i < L.size(); ++i)
            ASSERT_TRUE (std::isfinite (L[i]) && std::isfinite (R[i]));
        // From 0.6 s after the input stops (pre-delay, reflections and loop filled), 0.5 s windows.
        const auto e = windowEnergy (L, 24000 + 28800, 24000);
        // Thirteen whole windows fit into the 6.9 s left, and each is compared with the one before
        // it, so slow growth shows up as well as a sudden rise.
        for (size_t w = 1; w < e.size(); ++w)
            EXPECT_LE (e[w], e[w - 1] * 1.0 + 1e-30) << "case flavour " << c.flavour << " window " << w;
    }
}

TEST (VerbEngine, StaysBoundedAndDiesAwayAtEveryRate)
{
    // At the low rates some flavours' high-shelf corners lie above the top of the band.
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0 })
        for (int flavour = 0; flavour < 5; ++flavour)
        {
            Rig rig (false, rate);
            rig.p[flavourIndex] = (float) flavour;
            rig.p[mixIndex] = 100.0f;
            const int played = (int) (2 * rate);
            const float inPeak = 0.5f;
            auto in = testsig::pink (played, inPeak, 11);
            in.resize ((size_t) (6 * rate), 0.0f);
            std::vector<float> L, R;
            rig.run (in, in, L, R);

            float peak = 0.0f;
            for (size_t i = 0; i < L.size(); ++i)
                peak = std::max ({ peak, std::abs (L[i]), std::abs (R[i]) });
            EXPECT_LT (peak, 3.0f * inPeak) << rate << " Hz, flavour " << flavour;

            // DECAY 2.2 s: the tail 3.5 s after the input stops is far below its start.
            const auto w = (size_t) (rate / 2);
            const auto e = windowEnergy (L, (size_t) played, w);
            ASSERT_GE (e.size(), 8u);
            EXPECT_GT (e[0], 1e-3) << rate << " Hz, flavour " << flavour;
            EXPECT_LT (e[7], e[0] * 1e-8) << rate << " Hz, flavour " << flavour;
        }
}

TEST (VerbEngine, HoldKeepsTheTailWithinOneAndAHalfDecibels)
{
    for (int flavour : { 1, 4 })
    {
        Rig rig;
        rig.p[flavourIndex] = (float) flavour;
        rig.p[mixIndex] = 100.0f;
        auto in = testsig::noise (24000, 0.5f, 3);
        in.resize (48000, 0.0f);
        std::vector<float> L, R;
        rig.run (in, in, L, R);
        // The engine is not reset between runs, so hold catches the tail that the first second
        // left ringing.
        rig.p[holdIndex] = 1.0f;
        auto held = testsig::noise ((size_t) (rig.fs * 10.5), 0.5f, 4); // the held tail ignores new input
        rig.run (held, held, L, R);
        // The first half second is left out, so the change into hold is not measured. Twenty
        // windows remain, and 1.5 dB allows each an energy between about 0.71 and 1.41 times the
        // first.
        const auto e = windowEnergy (L, 24000, 24000);
        const double ref = e.front();
        for (size_t w = 0; w < e.size(); ++w)
            EXPECT_NEAR (10.0 * std::log10 (e[w] / ref), 0.0, 1.5) << "flavour " << flavour << " window " << w;
        EXPECT_TRUE (rig.report().getProperty ("holding", false));
    }
}

TEST (VerbEngine, SleepsToExactZerosAndOneSampleWakesIt)
{
    Rig rig (true);
    std::vector<float> L, R;
    rig.run (impulse ((size_t) (rig.fs * 14)), {}, L, R);
    // 240 dB at 60 dB per 2.2 s is about 9 s, then the pre-delay line's length of quiet.
    size_t lastNonZero = 0;
    // Either channel counts, so the found index is the last moment at which the engine gave out
    // anything at all.
    for (size_t i = 0; i < L.size(); ++i)
        if (L[i] != 0.0f || R[i] != 0.0f)
            lastNonZero = i;
    EXPECT_GT (lastNonZero, (size_t) (rig.fs * 5));
    EXPECT_LT (lastNonZero, (size_t) (rig.fs * 13));
    // The comparison is exact: a tail that was merely very quiet would not pass as asleep.
    EXPECT_EQ (testsig::rms (L.data() + L.size() - 24000, 24000), 0.0);

    // Asleep, the report still comes with every run.
    rig.report();
    rig.silence (4800, L, R);
    auto r = rig.report();
    // The report read just before the silent run cleared the sums of the long tail, so this covers
    // only the sleeping blocks. The fallback of -1 makes a missing key fail.
    EXPECT_EQ ((double) r.getProperty ("wet", -1.0), 0.0);
    EXPECT_NEAR ((double) r.getProperty ("rt", 0.0), 2.2, 1e-6);

    // One sample wakes it: the first reflection arrives where it did on the first impulse.
    rig.run (impulse (4096, 0.5f), {}, L, R, 64);
    // The dry share is 0.7 as before, so half an impulse gives 0.35. The wake-up must not move the
    // reflection, even though the blocks are now 64 samples instead of 256.
    EXPECT_FLOAT_EQ (L[0], 0.35f);
    for (int i = 1; i <= 1454; ++i)
        ASSERT_EQ (L[(size_t) i], 0.0f) << i;
    EXPECT_NE (L[1455], 0.0f);
    EXPECT_GT (testsig::rms (L.data() + 1455, 2000), 1e-4);
}

TEST (VerbEngine, ReportWetAndInputLevels)
{
    Rig rig;
    // Nothing has been processed yet: the report says it is not live but must already carry its
    // level keys.
    auto first = rig.report();
    EXPECT_FALSE ((bool) first.getProperty ("live", true));
    EXPECT_TRUE (first.hasProperty ("wet"));
    EXPECT_TRUE (first.hasProperty ("inp"));

    rig.p[mixIndex] = 100.0f;
    const auto in = testsig::sine (440.0, rig.fs, 24000, 0.5);
    std::vector<float> L, R;
    rig.run (in, in, L, R);
    auto r = rig.report();
    // 440 Hz over 24000 samples is 220 whole cycles, so the level of the sine is 0.5 / sqrt 2 =
    // 0.354 without a partial cycle to disturb it.
    EXPECT_NEAR ((double) r.getProperty ("inp", 0.0), 0.5 / std::sqrt (2.0), 0.01);
    // The two channels are joined by averaging their squares, not their levels. At full mix the
    // output is the wet signal alone, so it can stand for what the report measured.
    const double wetRms = std::sqrt ((testsig::rms (L.data(), 24000) * testsig::rms (L.data(), 24000)
                                      + testsig::rms (R.data(), 24000) * testsig::rms (R.data(), 24000)) / 2.0);
    EXPECT_NEAR ((double) r.getProperty ("wet", 0.0), wetRms, 0.02 * wetRms);
    EXPECT_NEAR ((double) r.getProperty ("rt", 0.0), 2.2, 1e-6);
    EXPECT_FALSE ((bool) r.getProperty ("holding", true));

    // The sums restart once the report has read them.
    rig.silence (4800, L, R);
    auto next = rig.report();
    EXPECT_EQ ((double) next.getProperty ("inp", -1.0), 0.0);
}

// Flavour, size, pre-delay, decay and both cuts moved every 100 ms while a low tone plays, wet
// only: the reverb of a 220 Hz tone moves little from one sample to the next, so any step near a
// change that is much larger than the steps of the settled sound on either side of it is a click.
TEST (VerbEngine, FlavourAndSettingChangesWhilePlayingStayClean)
{
    Rig rig;
    rig.p[mixIndex] = 100.0f;
    constexpr int seg = 4800;
    const auto in = testsig::sine (220.0, 48000.0, seg, 0.5);
    std::vector<float> L, R;
    float lastL = 0.0f, lastR = 0.0f;
    double settledBefore = 0.0, peak = 0.0;
    for (int step = 0; step < 60; ++step)
    {
        rig.p[flavourIndex] = (float) (step % 5);
        rig.p[sizeIndex] = (float) ((step * 37) % 101);
        rig.p[predelayIndex] = (float) ((step * 53) % 251);
        rig.p[decayIndex] = step % 7 == 0 ? 20.0f : 0.2f + (float) (step % 9);
        rig.p[highcutIndex] = step % 2 == 0 ? 20000.0f : 3000.0f;
        rig.p[lowcutIndex] = step % 3 == 0 ? 20.0f : 400.0f;
        rig.run (in, in, L, R, 128);
        double near = 0.0, settled = 0.0;
        for (size_t i = 0; i < L.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (L[i]) && std::isfinite (R[i]));
            const double d = std::max (std::abs (L[i] - lastL), std::abs (R[i] - lastR));
            lastL = L[i];
            lastR = R[i];
            double& worst = i < seg / 2 ? near : settled;
            worst = std::max (worst, d);
            peak = std::max (peak, (double) std::max (std::abs (L[i]), std::abs (R[i])));
        }
        if (step > 0)
            EXPECT_LT (near, 4.0 * std::max (settled, settledBefore)) << "change " << step;
        settledBefore = settled;
    }
    EXPECT_LT (peak, 8.0);
}

TEST (VerbEngine, WidthZeroGivesTheMidSignalOnBothSides)
{
    Rig rig;
    rig.p[widthIndex] = 0.0f;
    rig.p[mixIndex] = 100.0f;
    // Two different noises are needed: with equal inputs, matching outputs would say less about
    // the width control.
    const auto inL = testsig::noise (24000, 0.5f, 1), inR = testsig::noise (24000, 0.5f, 2);
    std::vector<float> L, R;
    rig.run (inL, inR, L, R);
    for (size_t i = 0; i < L.size(); ++i)
        ASSERT_FLOAT_EQ (L[i], R[i]) << i;
    // Without this check, two silent outputs would pass as equal.
    EXPECT_GT (testsig::rms (L.data(), 24000), 1e-3);
}
