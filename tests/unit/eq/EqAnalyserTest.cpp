/*
 * Feeds sines to the EQ engine and reads its spectrum analyser through the report. Audio enters
 * through process, idle turns what has arrived into 60 band levels, and report hands them out, so
 * idle has to run between feeding and reading. The band centres are sent only in the first report
 * after prepare or after a request, which makes the number and order of report calls matter. The
 * last test runs prepare and process on one thread while idle and report run on another.
 */
#include "Signals.h"
#include "tone/EqEngine.h"
#include "tone/EqLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
std::vector<float> flat()
{
    std::vector<float> p = ov::defaultsOf (quarl::fullLayout());
    return p;
}

// Puts the same signal on both channels and drops the output, as only the analyser matters here.
// The last block may be short: 9000 samples in blocks of 480 make 18 full blocks and one of 360.
void feed (quarl::Engine& eq, const std::vector<float>& in, int block = 480)
{
    const auto p = flat();
    for (size_t off = 0; off < in.size(); off += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, in.size() - off);
        juce::AudioBuffer<float> b (2, n);
        b.copyFrom (0, 0, in.data() + off, n);
        b.copyFrom (1, 0, in.data() + off, n);
        eq.process (b, p.data(), nullptr);
    }
}

// The unique_ptr owns the object while the engine fills it; release then hands it to the var,
// which counts references from there on.
juce::var reportOf (quarl::Engine& eq)
{
    auto obj = std::make_unique<juce::DynamicObject>();
    eq.report (obj.get());
    return juce::var (obj.release());
}

// Anything but an array gives an empty list, so a missing property shows up as a wrong size.
std::vector<double> numbers (const juce::var& list)
{
    std::vector<double> out;
    if (auto* a = list.getArray())
        for (const auto& v : *a)
            out.push_back ((double) v);
    return out;
}
} // namespace

// The centres are 20 x 2^(n/6) Hz in whole numbers here: band 30 lies five octaves above 20, at
// 640, and band 59 at 18245.6, given as 18246. The list keeps its 60 entries even at 22050 Hz,
// where the upper bands lie above half the rate.
TEST (EqAnalyser, SixtyBandsAtAnyRate)
{
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        quarl::Engine eq;
        eq.prepare (rate, 512, 2);
        const auto r = reportOf (eq);
        const auto centres = numbers (r["bands"]);
        ASSERT_EQ (centres.size(), 60u) << rate;
        EXPECT_EQ (numbers (r["spec"]).size(), 60u);
        EXPECT_EQ (centres.front(), 20.0);
        EXPECT_EQ (centres[30], 640.0);
        EXPECT_EQ (centres.back(), 18246.0);
    }
}

TEST (EqAnalyser, FullScaleSineAtABandCentreReadsZeroDb)
{
    // Band 34 is centred at 1015.9 Hz, band 48 at 5120 Hz: both span many analysis bins.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int band : { 34, 48 })
        {
            quarl::Engine eq;
            eq.prepare (rate, 512, 2);
            const double centre = 20.0 * std::pow (2.0, band / 6.0);
            feed (eq, testsig::sine (centre, rate, 16384, 1.0));
            eq.idle (nullptr);
            const auto spec = numbers (reportOf (eq)["spec"]);
            ASSERT_EQ (spec.size(), 60u);
            EXPECT_NEAR (spec[(size_t) band], 0.0, 0.1) << rate << " band " << band;
            // Six bands make an octave, so band 34 is checked against band 40 and band 48 against
            // band 54.
            EXPECT_LT (spec[(size_t) band + 6], -40.0) << "an octave up is far down";
        }
}

TEST (EqAnalyser, LevelsFallThreeDbPerSilentTickToTheFloor)
{
    quarl::Engine eq;
    eq.prepare (48000.0, 512, 2);
    feed (eq, testsig::sine (1015.9, 48000.0, 9000, 1.0));
    eq.idle (nullptr);
    auto last = numbers (reportOf (eq)["spec"]);
    ASSERT_NEAR (last[34], 0.0, 0.1);
    // 45 ticks of 3 dB are 135 dB, more than the 120 dB between full scale and the floor, so every
    // band must have arrived there.
    for (int tick = 0; tick < 45; ++tick)
    {
        eq.idle (nullptr); // no audio arrived
        const auto now = numbers (reportOf (eq)["spec"]);
        for (size_t b = 0; b < now.size(); ++b)
            ASSERT_NEAR (now[b], std::max (last[b] - 3.0, -120.0), 0.11) << "tick " << tick << " band " << b;
        last = now;
    }
    for (double level : last)
        EXPECT_EQ (level, -120.0);
}

// Each reportOf call uses up a pending band list, so these checks depend on their order.
TEST (EqAnalyser, BandsInTheFirstReportAndOnRequest)
{
    quarl::Engine eq;
    eq.prepare (48000.0, 512, 2);
    EXPECT_TRUE (reportOf (eq).hasProperty ("bands"));
    auto second = reportOf (eq);
    EXPECT_FALSE (second.hasProperty ("bands"));
    EXPECT_TRUE (second.hasProperty ("spec"));

    auto msg = std::make_unique<juce::DynamicObject>();
    msg->setProperty ("cmd", "bands");
    eq.message (juce::var (msg.release()));
    EXPECT_TRUE (reportOf (eq).hasProperty ("bands"));
    EXPECT_FALSE (reportOf (eq).hasProperty ("bands"));

    eq.message (juce::var ("bands")); // not an object: ignored
    EXPECT_FALSE (reportOf (eq).hasProperty ("bands"));

    // A new prepare makes the list due again without a request.
    eq.prepare (44100.0, 512, 2);
    EXPECT_TRUE (reportOf (eq).hasProperty ("bands"));
}

TEST (EqAnalyser, PrepareOnAnotherThreadWhileIdleAndReportRun)
{
    quarl::Engine eq;
    eq.prepare (48000.0, 512, 2);
    std::atomic<bool> done { false };
    std::thread host ([&] {
        const double rates[] = { 44100.0, 96000.0, 48000.0, 22050.0 };
        for (int i = 0; i < 200; ++i)
        {
            // prepare and process take turns on this thread and never overlap; only idle and
            // report run against them.
            eq.prepare (rates[i % 4], 512, 2);
            feed (eq, testsig::sine (440.0, rates[i % 4], 1024, 0.5), 256);
        }
        done = true;
    });
    int reports = 0;
    while (! done)
    {
        eq.idle (nullptr);
        const auto r = reportOf (eq);
        // Whatever the other thread is doing, a report has to hold a complete list.
        ASSERT_EQ (numbers (r["spec"]).size(), 60u);
        if (r.hasProperty ("bands"))
        {
            ASSERT_EQ (numbers (r["bands"]).size(), 60u);
        }
        ++reports;
    }
    host.join();
    EXPECT_GT (reports, 0);
}
