// What each flavour, routing and the loop's cuts do to the repeats, measured on the output: the
// tape's lost highs and lows and its saturation, the bucket brigade's band that narrows with
// time, the diffusion's smear, ping-pong's alternation, the cuts applied once per trip, width
// and the heads' modulation.

#include "DelayRig.h"

#include <gtest/gtest.h>

using delaytest::Rig;

namespace
{

/** The level in dB of the first repeat (100 ms on) of a steady tone against the tone itself. */
double firstRepeatDb (int flavour, double freq, double amplitude, double timeMs = 100.0)
{
    Rig rig;
    rig.plain (timeMs, 0.0);
    rig[delay::flavourIndex] = (float) flavour;
    const int lag = (int) std::lround (timeMs * 48.0);
    const auto in = testsig::sine (freq, 48000.0, lag + 24000, amplitude);
    const auto out = rig.run (in).l;
    return delaytest::dB (delaytest::rms (out, (size_t) lag + 9600, out.size()) / delaytest::rms (in, 9600, in.size()));
}

} // namespace

// Tape: unity for quiet mid tones, the highs the heads lose (one pole at 6.5 kHz, and a little
// more from reading between samples as the tape wanders), the lows below 40 Hz, and a loud
// repeat squashed by the tape's saturation.
TEST (DelayFlavours, TapeLosesHighsAndLowsAndSaturates)
{
    EXPECT_NEAR (firstRepeatDb (1, 1000.0, 0.05), -0.1, 0.1);
    const double highs = firstRepeatDb (1, 12000.0, 0.05);
    EXPECT_LT (highs, -5.5);
    EXPECT_GT (highs, -8.0);
    EXPECT_NEAR (firstRepeatDb (1, 40.0, 0.05), -3.0, 0.5);
    EXPECT_LT (firstRepeatDb (1, 1000.0, 0.9), firstRepeatDb (1, 1000.0, 0.05) - 1.0);
    // Digital leaves all of them alone.
    for (double f : { 40.0, 1000.0, 12000.0 })
        EXPECT_NEAR (firstRepeatDb (0, f, 0.9), 0.0, 1e-3) << f;
}

// Analog: the band of the bucket brigade narrows as the time grows (6.5 kHz at 100 ms, 2.5 kHz
// at a second, each through two sections), mid tones pass.
TEST (DelayFlavours, AnalogBandNarrowsWithTime)
{
    EXPECT_NEAR (firstRepeatDb (2, 500.0, 0.1, 100.0), 0.0, 0.3);
    EXPECT_NEAR (firstRepeatDb (2, 500.0, 0.1, 1000.0), 0.0, 0.3);
    const double shortLoss = firstRepeatDb (2, 5000.0, 0.1, 100.0);
    const double longLoss = firstRepeatDb (2, 5000.0, 0.1, 1000.0);
    EXPECT_GT (shortLoss, -6.0);
    EXPECT_LT (longLoss, -15.0);
}

// Diffuse: the all-passes smear a click's repeat over tens of milliseconds but keep its energy;
// each trip smears it further.
TEST (DelayFlavours, DiffuseSmearsEachRepeat)
{
    Rig rig;
    rig.plain (200.0, 50.0);
    rig[delay::flavourIndex] = 3.0f;
    const auto out = rig.run (delaytest::impulse (3 * 9600, 0, 0.5f)).l;
    const double first = delaytest::energy (out, 9600, 19200);
    EXPECT_NEAR (first, 0.25, 0.25 * 0.02);
    // Where a Digital repeat is one sample, at most a quarter of this one is in its loudest sample.
    EXPECT_LT (delaytest::peak (out, 9600, 19200) * delaytest::peak (out, 9600, 19200), first * 0.25);

    // The spread of each repeat (the RMS width of its energy around its centre) grows trip by trip.
    auto spread = [&] (size_t from) {
        double e = 0.0, m = 0.0, v = 0.0;
        for (size_t t = from; t < from + 9600; ++t)
        {
            const double p = (double) out[t] * out[t];
            e += p;
            m += p * (double) (t - from);
        }
        m /= e;
        for (size_t t = from; t < from + 9600; ++t)
            v += (double) out[t] * out[t] * ((double) (t - from) - m) * ((double) (t - from) - m);
        return std::sqrt (v / e);
    };
    EXPECT_GT (spread (9600), 48.0);
    EXPECT_GT (spread (19200), spread (9600) * 1.3);
}

// Ping-pong: a click on either side enters on the left as the mono average (half of it) and the
// repeats bounce left, right, left...; Stereo keeps them on the side they came from.
TEST (DelayRouting, PingPongBouncesAndStereoStays)
{
    struct Case { float mode; bool fromRight; float levels[2][4]; };
    const Case cases[] = {
        { 1.0f, false, { { 0.5f, 0.0f, 0.125f, 0.0f }, { 0.0f, 0.25f, 0.0f, 0.0625f } } },
        { 1.0f, true, { { 0.5f, 0.0f, 0.125f, 0.0f }, { 0.0f, 0.25f, 0.0f, 0.0625f } } },
        { 0.0f, false, { { 1.0f, 0.5f, 0.25f, 0.125f }, { 0.0f, 0.0f, 0.0f, 0.0f } } },
        { 0.0f, true, { { 0.0f, 0.0f, 0.0f, 0.0f }, { 1.0f, 0.5f, 0.25f, 0.125f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mode << (c.fromRight ? " right" : " left"));
        Rig rig;
        rig.plain (50.0, 50.0);
        rig[delay::modeIndex] = c.mode;
        const auto click = delaytest::impulse (5 * 2400, 0, 1.0f), none = std::vector<float> (5 * 2400);
        const auto out = rig.run (c.fromRight ? delaytest::Stereo { none, click } : delaytest::Stereo { click, none });
        for (int k = 1; k <= 4; ++k)
        {
            const size_t at = (size_t) (k * 2400);
            EXPECT_NEAR (out.l[at], c.levels[0][k - 1], 2e-3) << k;
            EXPECT_NEAR (out.r[at], c.levels[1][k - 1], 2e-3) << k;
        }
    }
}

// The loop's cuts sit between the read head and the output, so the k-th repeat has been through
// them k times: with FEEDBACK 100 % a tone above HIGH CUT (or below LOW CUT) loses the same
// number of dB on every trip, about that of a 12 dB/octave Butterworth an octave out.
TEST (DelayFilters, CutsApplyOncePerTrip)
{
    struct Case { int index; float cut; double tone; };
    for (const auto& c : { Case { delay::highcutIndex, 2000.0f, 4000.0 }, Case { delay::lowcutIndex, 400.0f, 200.0 } })
    {
        SCOPED_TRACE (c.cut);
        Rig rig;
        rig.plain (400.0, 100.0);
        rig[c.index] = c.cut;
        const int T = 19200;
        const auto out = rig.run (delaytest::burst (c.tone, 48000.0, T / 2, 5 * T, 0.5)).l;
        const double in = delaytest::energy (delaytest::burst (c.tone, 48000.0, T / 2, T / 2, 0.5), 0, (size_t) T);
        for (int k = 1; k <= 4; ++k)
        {
            const double trip = 10.0 * std::log10 (delaytest::energy (out, (size_t) (k * T), (size_t) ((k + 1) * T)) / in);
            EXPECT_NEAR (trip / k, -12.4, 0.5) << k;
        }
    }
}

// WIDTH scales the repeats' side signal: 0 gives mono, 200 twice the side of 100, and the mid
// stays as it is.
TEST (DelayStereo, WidthScalesTheSide)
{
    const auto in = delaytest::Stereo { testsig::noise (12000, 0.5f, 7), testsig::noise (12000, 0.3f, 8) };
    auto outFor = [&] (float width) {
        Rig rig;
        rig.plain (50.0, 30.0);
        rig[delay::widthIndex] = width;
        return rig.run (in);
    };
    const auto normal = outFor (100.0f), mono = outFor (0.0f), wide = outFor (200.0f);
    for (size_t t = 2400; t < in.size(); ++t)
    {
        const double mid = 0.5 * (normal.l[t] + normal.r[t]), side = 0.5 * (normal.l[t] - normal.r[t]);
        ASSERT_EQ (mono.l[t], mono.r[t]) << t;
        ASSERT_NEAR (mono.l[t], mid, 1e-6) << t;
        ASSERT_NEAR (0.5 * (wide.l[t] + wide.r[t]), mid, 1e-6) << t;
        ASSERT_NEAR (0.5 * (wide.l[t] - wide.r[t]), 2.0 * side, 1e-6) << t;
    }
    EXPECT_GT (delaytest::rms (normal.l, 2400, in.size()) - delaytest::rms (normal.r, 2400, in.size()), 0.05);
}

// MOD DEPTH swings the heads: 5 ms each way at full depth up to 1 Hz, shrinking as 1 / rate
// above, left and right a quarter turn apart. A slow ramp in shows the delay at every sample.
TEST (DelayModulation, SwingsTheHeadsAQuarterTurnApart)
{
    struct Case { float depth, rate; double swing; };
    for (const auto& c : { Case { 100.0f, 5.0f, 48.0 }, Case { 50.0f, 0.5f, 120.0 }, Case { 100.0f, 10.0f, 24.0 } })
    {
        SCOPED_TRACE (c.rate);
        Rig rig;
        rig.plain (100.0, 0.0);
        rig[delay::moddepthIndex] = c.depth;
        rig[delay::modrateIndex] = c.rate;
        const int n = 4800 + (int) (48000.0 * 3.0 / c.rate) + 4800;
        const double slope = 1.0 / n;
        std::vector<float> ramp ((size_t) n);
        for (int i = 0; i < n; ++i)
            ramp[(size_t) i] = (float) (-0.5 + slope * i);
        const auto out = rig.run (ramp);

        const size_t from = 9600, period = (size_t) std::lround (48000.0 / c.rate);
        double lo[2] = { 1e9, 1e9 }, hi[2] = { -1e9, -1e9 };
        size_t at[2] = { 0, 0 };
        for (size_t t = from; t < from + 2 * period; ++t)
            for (int side = 0; side < 2; ++side)
            {
                const double y = side == 0 ? out.l[t] : out.r[t];
                const double d = (double) t - (y + 0.5) / slope - 4800.0;
                lo[side] = std::min (lo[side], d);
                if (d > hi[side])
                {
                    hi[side] = d;
                    at[side] = t;
                }
            }
        for (int side = 0; side < 2; ++side)
        {
            EXPECT_NEAR (hi[side], c.swing, c.swing * 0.02 + 0.5) << side;
            EXPECT_NEAR (lo[side], -c.swing, c.swing * 0.02 + 0.5) << side;
        }
        // The right head peaks a quarter period before the left one.
        const long lead = ((long) at[0] - (long) at[1] + (long) (2 * period)) % (long) period;
        EXPECT_NEAR ((double) lead, period / 4.0, period * 0.02 + 64.0);
    }
}
