// The tape machine's control: changing machine behind its fade, knobs moved without clicks,
// the report's keys, the tail, parameters that are not numbers, recovery from a fault, and the
// tape in the product's rack.

#include "DefaultRack.h"
#include "TapeRig.h"

#include <gtest/gtest.h>

#include <limits>

using tapetest::Rig;

namespace
{
constexpr double fs = 48000.0;

/** The largest step between neighbouring samples of x[from, to). */
float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from + 1; i < to; ++i)
        m = std::max (m, std::abs (x[i] - x[i - 1]));
    return m;
}
} // namespace

// Changing the machine during playback: the output fades to silence in 5 ms, stays silent
// while what was on its way leaves (the latency and 32 samples more), then fades in with the
// new machine; the next pitch report reads 0.
TEST (TapeControl, MachineChangeFadesThroughSilence)
{
    Rig rig;
    rig[tape::wowIndex] = 0.0f;
    rig[tape::flutterIndex] = 0.0f;
    rig[tape::speedIndex] = 2.0f; // 30 ips: the latency stays at 135 for both machines
    rig[tape::autoIndex] = 0.0f;
    rig[tape::inputIndex] = 0.0f;
    const auto tone = tapetest::sine (1000.0, fs, 48000, 0.05);
    rig.run (tone);
    rig.report();
    rig[tape::machineIndex] = 1.0f;
    const auto out = rig.run (tone, 64);
    EXPECT_EQ (rig.eng->latency(), 135);
    // The longest silent stretch: it starts once the 5 ms fade is through the head filter, and
    // lasts while the set-up waits for the latency and 32 samples (counted in whole
    // sub-chunks of 64 from the first one that starts silent).
    size_t first = 0, longest = 0;
    for (size_t i = 0, run = 0; i < 4800; ++i)
    {
        run = out.l[i] == 0.0f ? run + 1 : 0;
        if (run > longest)
        {
            longest = run;
            first = i + 1 - run;
        }
    }
    EXPECT_GE (first, 240u);
    EXPECT_LE (first, 240u + 64u + 31u);
    EXPECT_GE (longest, 135u + 32u - 64u);
    EXPECT_LE (longest, 135u + 32u + 64u);
    // Back to its level within 5 ms more, with no click on the way.
    EXPECT_NEAR (testsig::rms (out.l.data() + 24000, 24000), 0.05 / std::sqrt (2.0), 0.005);
    EXPECT_LT (largestStep (out.l, 0, 4800), 0.05f * 2.0f * (float) tapetest::pi * 1000.0f / 48000.0f * 1.5f);
    const auto r = rig.report();
    EXPECT_EQ ((double) r["wf"], 0.0);
    EXPECT_EQ ((double) r["wfR"], 0.0);
}

// Knobs moved while a sine plays glide: no step in the output much larger than the sine's own
// steepest one.
TEST (TapeControl, KnobMovesDoNotClick)
{
    struct Case
    {
        int index;
        float to;
    };
    const Case cases[] = {
        { tape::inputIndex, 18.0f }, { tape::biasIndex, 0.0f },  { tape::satIndex, 100.0f },
        { tape::wowIndex, 400.0f },  { tape::bumpIndex, 200.0f }, { tape::highIndex, 300.0f },
        { tape::xtalkIndex, -20.0f }, { tape::widthIndex, 100.0f }, { tape::printIndex, -30.0f },
    };
    const double amp = 0.03;
    for (const auto& c : cases)
    {
        Rig rig;
        rig[tape::autoIndex] = 0.0f;
        const auto before = rig.run (tapetest::sine (1000.0, fs, 48000, amp));
        rig[c.index] = c.to;
        const auto out = rig.run (tapetest::sine (1000.0, fs, 48000, amp), 64);
        // The sine's own steepest step before and once settled.
        const float steady = std::max (largestStep (before.l, 24000, 48000), largestStep (out.l, 24000, 48000));
        EXPECT_LT (largestStep (out.l, 0, 24000), 1.5f * steady) << c.index;
    }
}

// The report's keys after a run of a sine at reference level: VU near 0, the peak about 3 dB
// above the VU, speed 1 and the tape's position; a report with no audio since adds none.
TEST (TapeControl, ReportKeys)
{
    Rig rig (fs, false);
    rig[tape::dropIndex] = 0.0f;
    rig.run (tapetest::sine (1000.0, fs, 48000, tapetest::refPeak));
    auto r = rig.report();
    for (const char* key : { "vuL", "vuR", "pkT", "sq", "ag", "wf", "wfR", "sp", "pos", "drop", "hiss" })
        EXPECT_TRUE (r.hasProperty (key)) << key;
    // INPUT's 3 dB puts the tape 3 dB above its reference.
    EXPECT_NEAR ((double) r["vuL"], 3.0, 0.5);
    EXPECT_NEAR ((double) r["vuR"], 3.0, 0.5);
    EXPECT_NEAR ((double) r["pkT"], 3.0, 0.5);
    EXPECT_EQ ((double) r["sp"], 1.0);
    EXPECT_NEAR ((double) r["pos"], 48000.0, 512.0);
    EXPECT_EQ ((double) r["drop"], 0.0);
    EXPECT_NEAR ((double) r["hiss"], -83.0, 0.01);
    EXPECT_LT (std::abs ((double) r["wf"]), 0.2);
    EXPECT_NEAR ((double) r["ag"], -3.0, 0.5); // and the automatic gain takes them off again
    EXPECT_EQ ((int) r["latency"], 135);

    r = rig.report();
    EXPECT_FALSE (r.hasProperty ("vuL"));

    Rig off;
    off[tape::noiseIndex] = 0.0f;
    off.run (tapetest::sine (1000.0, fs, 4800, 0.1));
    EXPECT_EQ ((double) off.report()["hiss"], -120.0);
}

// The pitch report follows the wobble: a worn cassette swings by tenths of a percent.
TEST (TapeControl, PitchReportFollowsTheWobble)
{
    Rig rig;
    rig[tape::machineIndex] = 3.0f;
    rig[tape::wowIndex] = 400.0f;
    double most = 0.0;
    rig.run (tapetest::sine (1000.0, fs, 4800, 0.05));
    for (int k = 0; k < 40; ++k)
    {
        rig.run (tapetest::sine (1000.0, fs, 2400, 0.05));
        most = std::max (most, std::abs ((double) rig.report()["wf"]));
    }
    EXPECT_GT (most, 0.5);
    EXPECT_LT (most, 3.0);
}

// Without print-through the output ends with its latency: no tail. With it, the tail reaches past
// the echo one reel turn later at every speed, so a host that trusts it keeps the echo.
TEST (TapeControl, TailCoversThePrintThroughEcho)
{
    Rig quiet;
    EXPECT_EQ (quiet.eng->tailSeconds (quiet.p.data()), 0.0);

    for (float speed : { 0.0f, 1.0f, 2.0f })
    {
        Rig rig;
        rig[tape::printIndex] = -30.0f;
        rig[tape::speedIndex] = speed;
        rig[tape::wowIndex] = 0.0f;
        rig[tape::flutterIndex] = 0.0f;
        const int lat = rig.latency();
        const double tail = rig.eng->tailSeconds (rig.p.data());
        auto in = tapetest::sine (1000.0, fs, (int) (2.0 * fs), 0.1);
        const size_t end = (size_t) (0.1 * fs);
        std::fill (in.begin() + (long) end, in.end(), 0.0f);
        const auto out = rig.run (in);
        size_t last = 0;
        for (size_t i = 0; i < out.l.size(); ++i)
            if (std::abs (out.l[i]) > 1e-5f)
                last = i;
        const double after = (double) (last - (size_t) lat - end) / fs; // how long sound went on after the input
        EXPECT_GT (after, 0.2) << speed;                                 // the echo is there
        EXPECT_LT (after, tail) << speed;
        EXPECT_LT (tail, after + 0.2) << speed;
    }
}

// A parameter that is not a number is read as its default: the output is exactly that of the
// defaults (MIX, OUTPUT and Bypass belong to the frame, which keeps them finite).
TEST (TapeControl, NonFiniteParametersReadAsDefaults)
{
    const auto in = tapetest::sine (1000.0, fs, 9600, 0.05);
    Rig plain (fs, false);
    const auto expected = plain.run (in);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    for (int index = 0; index < tape::paramCount; ++index)
        for (float v : bad)
        {
            Rig rig (fs, false);
            rig[index] = v;
            const auto out = rig.run (in);
            const bool frames = index == tape::mixIndex || index == tape::outIndex || index == tape::bypassIndex;
            for (size_t t = 0; t < in.size(); ++t)
            {
                ASSERT_TRUE (std::isfinite (out.l[t]) && std::isfinite (out.r[t])) << index << " " << v;
                if (! frames)
                {
                    ASSERT_EQ (out.l[t], expected.l[t]) << index << " " << v << " at " << t;
                }
            }
        }
}

// A non-finite input sample is silenced by the frame and the machine plays on with no state
// that is not a number.
TEST (TapeControl, NonFiniteInputLeavesNoTrace)
{
    Rig rig;
    auto in = tapetest::sine (1000.0, fs, 48000, 0.05);
    in[10000] = std::numeric_limits<float>::quiet_NaN();
    in[20000] = std::numeric_limits<float>::infinity();
    const auto out = rig.run (in);
    for (float v : out.l)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_GT (testsig::rms (out.l.data() + 36000, 12000), 0.02);
}

// The tape in the product's rack on its strip controls: a quiet sine passes at its level behind
// 135 samples, AGE wears the transport and the report carries the tape's keys.
TEST (TapeControl, RunsInTheRack)
{
    brm::Engine rack (48000.0, 512, 2, { "tape" });
    rack.prepare (48000.0, 512, 2);
    racktest::RackParams p;
    p["tape_age"] = 0.0f;
    rack.update (p.values.data());
    racktest::expectRunning (rack, { "tape" });
    EXPECT_EQ (rack.totalLatency(), 135);

    const auto in = tapetest::sine (1000.0, fs, 48000 * 2, 0.02);
    const auto out = racktest::runRack (rack, p, in).left;
    EXPECT_NEAR (tapetest::gainAt (in, out, 1000.0, fs, 48000, 96000, 135), 0.0, 0.5);

    const auto t = racktest::reportOf (rack)["mods"]["tape"];
    ASSERT_TRUE (t.isObject());
    EXPECT_EQ ((int) t["latency"], 135);
    EXPECT_NEAR ((double) t["hiss"], -83.0, 0.01);
    EXPECT_EQ ((double) t["sp"], 1.0);
}
