// The compressor's time behaviour on level steps, against the figures of its design: attack and
// release times, the FET's attack limit, Opto's two-stage release, auto release and the ramp of
// the attack coefficient when Attack moves.

#include "CompTestSupport.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace comptest;

namespace
{
constexpr double fs = 48000.0;
constexpr float quiet = 0.01f; // -40 dBFS: 22 dB under the threshold of plain(), no reduction

/** 1 - exp(-1 / (ms x fs / 1000)): a one-pole coefficient with a time constant of ms. */
double coef (double ms) { return 1.0 - std::exp (-1.0 / (std::max (ms, 0.001) * 0.001 * fs)); }

/** A constant level per stretch: (samples, value). */
std::vector<float> steps (std::initializer_list<std::pair<int, float>> parts)
{
    std::vector<float> x;
    for (const auto& [n, v] : parts)
        x.insert (x.end(), (size_t) n, v);
    return x;
}

/** The applied gain in dB at each sample of a model without colour (no delay). */
std::vector<double> gainDb (const std::vector<float>& in, const std::vector<float>& out, int latency = 0)
{
    std::vector<double> g (out.size(), 0.0);
    for (size_t i = (size_t) latency; i < out.size(); ++i)
        g[i] = testsig::toDb ((double) out[i] / (double) in[i - (size_t) latency]);
    return g;
}

/** Milliseconds from `from` until the gain has gone 63 % (1 - 1/e) of the way from g[from - 1]
    to `target`. */
double msTo63 (const std::vector<double>& g, size_t from, double target)
{
    const double start = g[from - 1], goal = start + (target - start) * (1.0 - std::exp (-1.0));
    for (size_t i = from; i < g.size(); ++i)
        if ((target < start) ? g[i] <= goal : g[i] >= goal)
            return (double) (i - from + 1) * 1000.0 / fs;
    return 1e9;
}

std::vector<float> withTimes (int model, float attack, float release, bool autoRelease = false)
{
    auto p = plain (model);
    p[comp::attIndex] = attack;
    p[comp::relIndex] = release;
    p[comp::autoRelIndex] = autoRelease ? 1.0f : 0.0f;
    return p;
}
} // namespace

// A step from under the threshold to 0 dBFS and back: the gain in dB moves 63 % of the way in the
// Attack time (never faster than the circuit's own minimum: Opto 2 ms) and the Release time.
TEST (CompTiming, AttackAndReleaseTimesOnALevelStep)
{
    struct Case
    {
        int model;
        float attack, release;
        double wantAttackMs, wantReleaseMs; // 0: not measured
    };
    const Case cases[] = {
        { 0, 1.0f, 30.0f, 1.0, 30.0 },   { 0, 10.0f, 120.0f, 10.0, 120.0 }, { 0, 80.0f, 800.0f, 80.0, 800.0 },
        { 0, 0.05f, 10.0f, 0.05, 10.0 }, { 3, 0.5f, 120.0f, 2.0, 0.0 },     { 3, 20.0f, 120.0f, 20.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << comp::models[c.model].name << " attack " << c.attack << " release " << c.release);
        comp::Engine e;
        e.prepare (fs, 512, 2);
        const auto p = withTimes (c.model, c.attack, c.release);
        const int up = 4800, down = up + 96000;
        const auto in = steps ({ { up, quiet }, { down - up, 1.0f }, { 192000, quiet } });
        const auto g = gainDb (in, run (e, in, p, 128).l);
        // Ratio 4 over a threshold of -18: 13.5 dB at 0 dBFS, none 22 dB under it.
        EXPECT_NEAR (g[down - 1], -13.5, 1e-4);
        // To the sample: the time constant need not fall on one.
        const double sample = 1.01 * 1000.0 / fs;
        EXPECT_NEAR (msTo63 (g, up, -13.5), c.wantAttackMs, sample);
        if (c.wantReleaseMs > 0.0)
        {
            EXPECT_NEAR (msTo63 (g, down, 0.0), c.wantReleaseMs, sample);
        }
    }
}

// The FET reads its own output, and a loop faster than 1.6 / ratio per sample would chatter: the
// first sample that hears a step (from silence to -26 dBFS, threshold -60, RANGE 60, so it asks
// for the full 60 dB, or 34 dB at ratio 2) moves the gain by the attack coefficient times that,
// the coefficient being that of a tenth of Attack (at least 0.02 ms) held to 1.6 / ratio.
TEST (CompTiming, FetAttackIsHeldToWhatItsLoopStands)
{
    struct Case
    {
        float ratio, attack;
        double wantDb;
    };
    const double ask2 = -(20.0 * std::log10 (0.05) + 60.0); // ratio 2: (2 - 1) x 33.98 dB over
    const Case cases[] = {
        { 4.0f, 0.05f, 0.4 * -60.0 },         // coefficient of 0.02 ms, 0.647, held to 0.4
        { 4.0f, 0.3f, 0.4 * -60.0 },          // 0.03 ms, 0.501, held to 0.4
        { 20.0f, 2.0f, 0.08 * -60.0 },        // 0.2 ms, 0.099, held to 0.08
        { 4.0f, 10.0f, coef (1.0) * -60.0 },  // 1 ms, 0.0206, under the limit
        { 2.0f, 0.05f, coef (0.02) * ask2 },  // the limit 0.8 is above 0.647
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ratio " << c.ratio << " attack " << c.attack);
        comp::Engine e;
        e.prepare (fs, 512, 2);
        auto p = withTimes (2, c.attack, 120.0f);
        p[comp::ratioIndex] = c.ratio;
        p[comp::thrIndex] = -60.0f;
        const int at = 4800, lat = comp::COLOUR_LATENCY;
        const auto in = steps ({ { at, 0.0f }, { 4800, 0.05f } });
        const auto out = run (e, in, p, 128).l;
        // The step's first sample reads the silent sample before it; the second, the step.
        EXPECT_NEAR (testsig::toDb (out[at + lat] / 0.05), 0.0, 0.01);
        EXPECT_NEAR (testsig::toDb (out[at + 1 + lat] / 0.05), c.wantDb, 0.02);
    }
}

// Opto lets go in two stages: 55 % of the reduction with 0.35 x Release, the rest with 4 to 12
// times Release, the longer the harder and longer it has been working.
TEST (CompTiming, OptoReleasesInTwoStages)
{
    const float release = 100.0f;
    struct Case
    {
        const char* name;
        int burst;               // samples at -6 dBFS (18 dB of reduction)
        double tauLow, tauHigh;  // the slow stage's time constant, in units of Release
    };
    const Case cases[] = { { "after 5 s", 240000, 10.0, 12.0 }, { "after 40 ms", 1920, 4.0, 6.5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        comp::Engine e;
        e.prepare (fs, 512, 2);
        auto p = withTimes (3, 10.0f, release);
        p[comp::thrIndex] = -30.0f;
        const int up = 4800, down = up + c.burst;
        const auto in = steps ({ { up, 0.001f }, { c.burst, 0.5f }, { 96000, 0.001f } });
        const auto g = gainDb (in, run (e, in, p, 128).l);
        const double gr0 = -g[down - 1];
        ASSERT_GT (gr0, 17.0);
        const auto grAt = [&] (double ms) { return -g[(size_t) down + (size_t) std::lround (ms * fs / 1000.0) - 1]; };
        // The slow stage's time constant and how much it holds, from its straight line in log
        // terms once the fast stage has gone (e^-7 of it is left at 250 ms).
        const double t1 = 250.0, t2 = 500.0;
        const double tau = (t2 - t1) / std::log (grAt (t1) / grAt (t2));
        EXPECT_GE (tau, c.tauLow * release);
        EXPECT_LE (tau, c.tauHigh * release);
        if (c.burst > 96000)
        {
            EXPECT_NEAR (grAt (t1) / gr0 * std::exp (t1 / tau), 0.45, 0.02);
            // At 0.35 x Release the fast stage has 1/e of its share left.
            EXPECT_NEAR (grAt (0.35 * release) / gr0, 0.55 / std::exp (1.0) + 0.45 * std::exp (-0.35 * release / tau), 0.01);
        }
    }
}

// Auto release scales Release by 0.3 + 1.7 x how long and hard it has been compressing: about a
// third of it after a short burst, about twice it after seconds of steady reduction.
TEST (CompTiming, AutoReleaseSlowsAfterSustainedCompression)
{
    const float release = 100.0f;
    struct Case
    {
        const char* name;
        int burst;
        bool autoRelease;
        double low, high; // the release's 63 % time, in units of Release
    };
    const Case cases[] = {
        { "short, auto", 1920, true, 0.3, 0.45 },
        { "sustained, auto", 240000, true, 1.8, 2.0 },
        { "short, fixed", 1920, false, 0.99, 1.01 },
        { "sustained, fixed", 240000, false, 0.99, 1.01 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        comp::Engine e;
        e.prepare (fs, 512, 2);
        const auto p = withTimes (0, 1.0f, release, c.autoRelease);
        const int up = 4800, down = up + c.burst;
        const auto in = steps ({ { up, quiet }, { c.burst, 1.0f }, { 96000, quiet } });
        const auto g = gainDb (in, run (e, in, p, 128).l);
        ASSERT_NEAR (g[down - 1], -13.5, 0.01);
        const double t63 = msTo63 (g, down, 0.0) / release;
        EXPECT_GE (t63, c.low);
        EXPECT_LE (t63, c.high);
    }
}

// A new Attack ramps the attack coefficient linearly across the next chunk, from the old one to
// the new; an engine that has not run before takes the new value at once.
TEST (CompTiming, AttackChangeRampsTheCoefficientAcrossAChunk)
{
    const int n = comp::Engine::chunkSize, lead = 10 * n;
    const double aOld = coef (100.0), aNew = coef (1.0);
    for (const bool changed : { true, false })
    {
        SCOPED_TRACE (changed ? "changed" : "from the start");
        comp::Engine e;
        e.prepare (fs, 512, 2);
        auto p = withTimes (0, changed ? 100.0f : 1.0f, 120.0f);
        run (e, std::vector<float> ((size_t) lead, quiet), p, n);
        p[comp::attIndex] = 1.0f;
        const std::vector<float> in (2 * (size_t) n, 1.0f);
        const auto g = gainDb (in, run (e, in, p, n).l);
        // Each sample's step towards -13.5 dB over the distance left is its attack coefficient.
        double prev = 0.0;
        for (int i = 0; i < 2 * n; ++i)
        {
            const double a = (g[(size_t) i] - prev) / (-13.5 - prev);
            const double want = changed && i < n ? aOld + (aNew - aOld) * (i + 1) / n : aNew;
            ASSERT_NEAR (a, want, want * 2e-3) << i;
            prev = g[(size_t) i];
        }
    }
}
