// The saturator driven with real signals: constant latency, unity gain for quiet signals, level
// matching, flavour cross-fades, antialiasing, tone and cuts, and the report.

#include "NonFiniteParams.h"
#include "SatRig.h"
#include "Signals.h"
#include "dsp/OvFft.h"
#include "tone/SatCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace sat;
using sattest::Rig;

namespace
{
const char* flavourName (int m)
{
    static const char* names[] = { "Tape", "Tube", "Iron", "Diode", "Fold" };
    return names[m];
}

/** The largest spectral component below `top` Hz that is not a harmonic of `bin` (and not DC),
    relative to the fundamental, in dB. x must hold a whole number of cycles (bin cycles over its
    length) at 48 kHz. */
double worstNonHarmonicDb (const std::vector<float>& x, int bin, double top)
{
    const int n = (int) x.size();
    ov::Fft fft (n);
    std::vector<double> re (x.begin(), x.end()), im ((size_t) n, 0.0);
    fft.transform (re.data(), im.data(), false);
    auto mag = [&] (int k) { return std::hypot (re[(size_t) k], im[(size_t) k]); };
    const double fundamental = mag (bin);
    double worst = 0.0;
    const int last = std::min (n / 2 - 1, (int) (top / 48000.0 * n));
    for (int k = 2; k <= last; ++k)
        if (k % bin != 0)
            worst = std::max (worst, mag (k));
    return 20.0 * std::log10 (worst / fundamental);
}
} // namespace

TEST (SatEngine, LatencyIsFixedPerRateAndQuietSignalsPassAtUnityGain)
{
    struct Rate { double fs; int latency; };
    const Rate rates[] = { { 44100.0, 85 }, { 48000.0, 85 }, { 88200.0, 84 }, { 96000.0, 84 }, { 192000.0, 81 } };
    for (const auto& r : rates)
        for (int model = 0; model < 5; ++model)
            for (float drive : { 0.0f, 13.0f, 15.0f, 23.0f, 29.0f, 36.0f })
            {
                Rig rig (r.fs);
                rig.p[modelIndex] = (float) model;
                rig.p[driveIndex] = drive;
                rig.p[autoIndex] = 0.0f;
                EXPECT_EQ (rig.engine->update (rig.p.data()), r.latency);
                const double f = 2000.0;
                const int n = (int) (r.fs * 0.25);
                const auto in = testsig::sine (f, r.fs, n, 0.001);
                const auto out = rig.run (in);
                EXPECT_EQ (rig.engine->latency(), r.latency);
                // Against the input delayed by the latency, over the last 2000 samples (one sample
                // off would be 26 % of the amplitude; the asymmetric tube curve's own second
                // harmonic is under 3 % at 36 dB).
                double err = 0.0;
                for (int i = n - 2000; i < n; ++i)
                    err = std::max (err, (double) std::abs (out[(size_t) i] - in[(size_t) (i - r.latency)]));
                EXPECT_LT (err, 0.001 * 0.04) << r.fs << " " << flavourName (model) << " drive " << drive;
            }
}

TEST (SatEngine, StripPassesAQuietSine85SamplesLateAtUnityGain)
{
    Rig rig (48000.0, true);
    rig.p[0] = 0.0f; // drive 0 dB
    const auto in = testsig::sine (1000.0, 48000.0, 24000, 0.001);
    const auto out = rig.run (in, 256);
    EXPECT_EQ (rig.engine->latency(), 85);
    std::vector<float> aligned (in.begin(), in.end() - 85);
    const double gainDb = testsig::toDb (testsig::rms (out.data() + 12085, 11915) / testsig::rms (aligned.data() + 12000, 11915));
    EXPECT_NEAR (gainDb, 0.0, 0.05);
    for (int i = 12085; i < 24000; ++i)
        ASSERT_NEAR (out[(size_t) i], in[(size_t) i - 85], 2e-5) << i;
}

TEST (SatEngine, AutoGainMatchesTheDryLevelAtFullDrive)
{
    for (int model = 0; model < 5; ++model)
    {
        Rig rig;
        rig.p[modelIndex] = (float) model;
        rig.p[driveIndex] = 36.0f;
        // Programme: a loud low note with a quieter upper line.
        const int n = 48000 * 2;
        auto in = testsig::sine (110.0, 48000.0, n, 0.35);
        const auto upper = testsig::sine (1320.0, 48000.0, n, 0.1);
        for (int i = 0; i < n; ++i)
            in[(size_t) i] += upper[(size_t) i];
        const auto out = rig.run (in);
        const double inDb = testsig::toDb (testsig::rms (in.data() + n - 24000, 24000));
        const double outDb = testsig::toDb (testsig::rms (out.data() + n - 24000, 24000));
        EXPECT_NEAR (outDb, inDb, 0.5) << flavourName (model);
        const auto r = rig.report();
        const double g = r.getProperty ("autoGain", 0.0);
        EXPECT_GE (g, 0.05) << flavourName (model);
        EXPECT_LE (g, 40.0) << flavourName (model);
        EXPECT_GT ((double) r.getProperty ("heat", -1.0), 0.0) << flavourName (model);
    }

    // A level the curve cannot be matched at: the automatic gain stops at its limit.
    Rig loud;
    loud.p[modelIndex] = (float) modelFold;
    loud.p[driveIndex] = 36.0f;
    loud.run (testsig::sine (110.0, 48000.0, 96000, 1.0));
    EXPECT_NEAR ((double) loud.report().getProperty ("autoGain", 0.0), 40.0, 1e-3);
}

TEST (SatEngine, FlavourSwitchEvery50msIsCleanAndKeepsTheLatency)
{
    const int n = 48000 * 2;
    auto in = testsig::sine (110.0, 48000.0, n, 0.5);
    const auto upper = testsig::sine (660.0, 48000.0, n, 0.2);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] += upper[(size_t) i];

    // The steepest step each flavour makes on its own (after settling) bounds a clean switch.
    double steadyStep = 0.0;
    for (int model = 0; model < 5; ++model)
    {
        Rig rig;
        rig.p[modelIndex] = (float) model;
        rig.p[driveIndex] = 20.0f;
        const auto out = rig.run (in);
        for (int i = 48000; i < n; ++i)
            steadyStep = std::max (steadyStep, (double) std::abs (out[(size_t) i] - out[(size_t) i - 1]));
    }

    Rig rig;
    rig.p[driveIndex] = 20.0f;
    std::vector<float> out;
    const int block = 2400; // 50 ms
    for (int b = 0; b * block < n; ++b)
    {
        rig.p[modelIndex] = (float) (b % 5);
        rig.p[driveIndex] = b % 3 == 0 ? 36.0f : 20.0f; // and the depth with it
        const std::vector<float> piece (in.begin() + b * block, in.begin() + (b + 1) * block);
        const auto o = rig.run (piece, 128);
        out.insert (out.end(), o.begin(), o.end());
        ASSERT_EQ (rig.engine->latency(), 85);
    }
    double worstStep = 0.0;
    for (size_t i = 1; i < out.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out[i])) << i;
        if (i > 24000)
            worstStep = std::max (worstStep, (double) std::abs (out[i] - out[i - 1]));
    }
    EXPECT_LT (worstStep, 1.5 * steadyStep);
}

TEST (SatEngine, AliasingOfA5kHzSineAtFullDrive)
{
    // 3413 cycles over 32768 samples (4999.5 Hz): every harmonic and every alias lands on a bin.
    const int n = 32768, bin = 3413;
    for (int model = 0; model < 5; ++model)
    {
        Rig rig;
        rig.p[modelIndex] = (float) model;
        rig.p[driveIndex] = 36.0f;
        const auto in = testsig::sine (bin * 48000.0 / n, 48000.0, 48000 * 2 + n, 1.0);
        const auto out = rig.run (in);
        const std::vector<float> tail (out.end() - n, out.end());
        const double audible = worstNonHarmonicDb (tail, bin, 20000.0);
        const double whole = worstNonHarmonicDb (tail, bin, 24000.0);
        std::printf ("aliasing %s: %.1f dB to 20 kHz, %.1f dB to 24 kHz\n", flavourName (model), audible, whole);
        // Between 20 and 24 kHz the 5th harmonic (25 kHz) folds to 23 kHz through the final
        // half-band's transition band (flat to 20 kHz, stopping from 28 kHz at 48 kHz): shown, not held.
        EXPECT_LT (audible, -60.0) << flavourName (model);
    }
}

TEST (SatEngine, ReportCarriesMetersOnlyAfterAudio)
{
    Rig rig;
    rig.run (testsig::sine (200.0, 48000.0, 4800, 0.5));
    auto r = rig.report();
    EXPECT_EQ ((int) r.getProperty ("latency", 0), 85);
    EXPECT_EQ (r.getProperty ("scopeIn", {}).size(), Engine::scopeSize);
    EXPECT_EQ (r.getProperty ("scopeOut", {}).size(), Engine::scopeSize);
    EXPECT_EQ ((int) r.getProperty ("scopePos", -1), 4800 % Engine::scopeSize);
    EXPECT_GT ((double) r.getProperty ("heat", -1.0), 0.0);

    auto again = rig.report();
    EXPECT_TRUE (again.hasProperty ("inPk"));
    for (const char* key : { "heat", "autoGain", "scopePos", "scopeIn", "scopeOut" })
        EXPECT_FALSE (again.hasProperty (key)) << key;
}

// A parameter that is not finite reads as its default: the saturator keeps playing as it would.
// (MIX, OUTPUT and Bypass are the frame's.)
TEST (SatEngine, NonFiniteParametersReadAsDefaults)
{
    testsig::expectNonFiniteReadsAsDefault (
        [] {
            auto e = std::make_unique<sat::Engine>();
            e->prepare (48000.0, 512, 2);
            return e;
        },
        sat::fullLayout(), testsig::both (testsig::sine (220.0, 48000.0, 4800, 0.5)), { mixIndex, outIndex, bypassIndex });
}

// The scope's record is brought up to date a chunk's points at a time: whatever the reports took
// on the way, and whichever publications a report on another thread made the engine drop, every
// record a report shows holds the last points of the dry input, in place.
TEST (SatEngine, ScopeShowsTheLastDryPointsWhateverTheReportsTookOnTheWay)
{
    struct Case { const char* what; int block; bool racing; };
    const Case cases[] = { { "64", 64, false }, { "37", 37, false }, { "300", 300, false },
                           { "64, reports racing", 64, true }, { "37, reports racing", 37, true } };
    constexpr int size = sat::Engine::scopeSize;
    const auto in = testsig::noise (48000, 0.5f, 11);
    for (const auto& c : cases)
    {
        sattest::Rig rig;
        const int latency = rig.engine->latency();
        // Whether the report's scope is the dry input up to some sample count `total` (one that
        // leaves the scope at its position).
        const auto showsDryUpTo = [&] (const juce::var& r, int total) {
            const int pos = (int) r.getProperty ("scopePos", -1);
            const auto* scope = r.getProperty ("scopeIn", {}).getArray();
            if (scope == nullptr || pos != total % size || total < size + latency)
                return false;
            for (int k = 1; k <= size; ++k)
                if ((float) (double) (*scope)[(pos - k) & (size - 1)] != in[(size_t) (total - k - latency)])
                    return false;
            return true;
        };
        std::atomic<bool> stop { false };
        std::atomic<int> shown { 0 }, wrong { 0 };
        std::thread reporter;
        const auto startReporter = [&] {
            reporter = std::thread ([&] {
                while (! stop.load())
                {
                    const auto r = rig.report();
                    if (! r.hasProperty ("scopePos"))
                        continue; // nothing new since the last take
                    bool found = false;
                    for (int total = (int) r.getProperty ("scopePos", -1); total <= (int) in.size() && ! found; total += size)
                        found = showsDryUpTo (r, total);
                    ++(found ? shown : wrong);
                }
            });
        };
        int done = 0;
        while (done < (int) in.size())
        {
            const int end = std::min ((int) in.size(), done + c.block * 3);
            rig.run (std::vector<float> (in.begin() + done, in.begin() + end), c.block);
            done = end;
            if (c.racing && ! reporter.joinable() && done >= 2 * size + latency)
                startReporter(); // from here on every record reaches back into the input
            if (! c.racing && done >= size + latency)
            {
                ASSERT_TRUE (showsDryUpTo (rig.report(), done)) << c.what << " after " << done;
            }
        }
        stop.store (true);
        if (reporter.joinable())
            reporter.join();
        if (c.racing)
        {
            EXPECT_GT (shown.load(), 0) << c.what;
            EXPECT_EQ (wrong.load(), 0) << c.what;
        }
    }
}
