#include "DeessRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace deesstest;

namespace
{
/** The band a frequency falls in: 64 equal steps of a logarithmic scale from 20 Hz to 20 kHz. */
int bandOf (double f) { return (int) std::floor (64.0 * std::log (f / 20.0) / std::log (1000.0)); }

juce::var reportOf (ov::Engine& e)
{
    auto* o = new juce::DynamicObject();
    juce::var v (o);
    e.report (o);
    return v;
}

std::vector<double> specOf (const juce::var& report)
{
    std::vector<double> s;
    if (auto* a = report["spec"].getArray())
        for (const auto& v : *a)
            s.push_back ((double) v);
    return s;
}
} // namespace

// The report's keys follow the frame's, in order; reduction and detector peaks are taken by the
// report, so a second one with no audio between reads 0 and -120 and shows the same spectrum.
TEST (DeessReport, KeysAndPeaksTakenByTheReport)
{
    auto p = params();
    p[deess::thrIndex] = -40.0f;
    Rig rig (p);
    rig.run (tones (48000.0, 9600, { { 6500.0, fromDb (-10.0) } }));
    const auto first = rig.report();
    juce::StringArray keys;
    for (const auto& prop : first.getDynamicObject()->getProperties())
        keys.add (prop.name.toString());
    EXPECT_EQ (keys.joinIntoString (","), "type,inPk,outPk,latency,load,overruns,sr,live,span,reduction,det,redL,redR,spec");
    EXPECT_NEAR ((double) first["reduction"], 8.0, 0.1);
    EXPECT_NEAR ((double) first["det"], -10.0, 0.1);
    EXPECT_EQ ((int) first["latency"], 96);
    EXPECT_EQ (specOf (first).size(), 64u);

    const auto second = rig.report();
    EXPECT_EQ ((double) second["reduction"], 0.0);
    EXPECT_EQ ((double) second["det"], -120.0);
    EXPECT_NEAR ((double) second["redL"], 8.0, 0.1); // the current reduction stays
    EXPECT_EQ (specOf (second), specOf (first));

    // Before the engine has been prepared there is no spectrum yet.
    deess::Engine fresh;
    auto* o = new juce::DynamicObject();
    juce::var v (o);
    fresh.report (o);
    for (const char* key : { "reduction", "det", "redL", "redR" })
        EXPECT_TRUE (o->hasProperty (key)) << key;
    EXPECT_FALSE (o->hasProperty ("spec"));
}

// The spectrum: silence gives 64 zeros; a sine of amplitude 1 reads about 1.0 (its peak level
// squared) in its own band and the neighbours, and next to nothing elsewhere, at 48 and 96 kHz
// (2048 and 4096 points).
TEST (DeessReport, SpectrumReadsASineInItsBand)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Rig quiet (params(), rate);
        quiet.run (std::vector<float> (4096, 0.0f));
        for (double b : specOf (quiet.report()))
            ASSERT_EQ (b, 0.0) << rate;

        for (double f : { 1000.0, 3000.0, 6500.0 })
        {
            auto p = params();
            p[deess::thrIndex] = 0.0f;
            Rig rig (p, rate);
            rig.run (tones (rate, 8192, { { f, 1.0 } }), 500);
            const auto s = specOf (rig.report());
            ASSERT_EQ (s.size(), 64u);
            const int k = bandOf (f);
            double near = 0.0, far = 0.0;
            for (int j = 0; j < 64; ++j)
                (std::abs (j - k) <= 1 ? near : far) += s[(size_t) j];
            EXPECT_NEAR (near, 1.0, 0.03) << rate << " " << f;
            EXPECT_LT (far, 1e-3) << rate << " " << f;
            EXPECT_GT (s[(size_t) k], 0.3) << rate << " " << f;
        }
    }
}

// The spectrum is of the input, undelayed and before any reduction, whatever the engine does.
TEST (DeessReport, SpectrumIsOfTheInput)
{
    auto p = params();
    p[deess::thrIndex] = -60.0f;
    p[deess::rangeIndex] = 24.0f;
    p[deess::mixIndex] = 0.0f;
    Rig rig (p);
    rig.run (tones (48000.0, 9600, { { 6500.0, 0.5 } }));
    const auto s = specOf (rig.report());
    double total = 0.0;
    for (double b : s)
        total += b;
    EXPECT_NEAR (total, 0.25, 0.01);
}

// Reports read on one thread while another prepares the engine at changing rates and runs it,
// as a host may: every report is whole (64 finite, non-negative bands) and the engine keeps
// reading its input right after each prepare.
TEST (DeessReport, ReportsWhilePreparedAndRunElsewhere)
{
    deess::Engine e;
    e.prepare (48000.0, 512, 2);
    auto p = params();
    std::atomic<bool> done { false };
    std::atomic<int> reports { 0 }, broken { 0 };
    std::thread reader ([&] {
        while (! done.load())
        {
            const auto s = specOf (reportOf (e));
            if (s.size() != 64u)
                ++broken;
            for (double b : s)
                if (! std::isfinite (b) || b < 0.0)
                    ++broken;
            ++reports;
        }
    });
    for (int round = 0; round < 40; ++round)
    {
        const double rate = round % 2 == 0 ? 96000.0 : 44100.0;
        e.prepare (rate, 512, 2);
        e.update (p.data());
        const auto in = tones (rate, 4096, { { 1000.0, 0.5 } });
        for (int off = 0; off < 4096; off += 512)
        {
            juce::AudioBuffer<float> b (2, 512);
            b.copyFrom (0, 0, in.data() + off, 512);
            b.copyFrom (1, 0, in.data() + off, 512);
            e.process (b, p.data(), nullptr);
        }
    }
    while (reports.load() < 10)
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ (broken.load(), 0);
    double total = 0.0;
    for (double b : specOf (reportOf (e)))
        total += b;
    EXPECT_NEAR (total, 0.25, 0.01);
}
