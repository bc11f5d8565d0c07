// The tape's two-lane loop and its block form (for heads that read only what was written before
// the sub-chunk) give the plain loop's values sample for sample (but for a rare last float bit,
// see expectSame): on its defaults, on
// loud hits that saturate the tape and the loop limiter, with the shortest times, ping-pong and
// hold, modulation, moving times and cuts, and through flavour changes that switch loops.

#include "DelayRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

using delaytest::Rig;

namespace
{

/** A decaying noise hit every 100 ms at `level`, the right a little different. */
delaytest::Stereo hits (int n, double level)
{
    const auto a = testsig::noise (n, 1.0f, 3), b = testsig::noise (n, 1.0f, 4);
    delaytest::Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        const double env = level * std::exp (-(double) (i % 4800) / 800.0);
        s.l[(size_t) i] = (float) (env * a[(size_t) i]);
        s.r[(size_t) i] = (float) (env * 0.7 * b[(size_t) i]);
    }
    return s;
}

/** Runs the same input and settings through both loops in `parts` pieces, `change` called on
    both rigs before each piece, and expects the same output everywhere, to the float.

    The two-lane loops' doubles may differ from the plain loop's in their last bits, a few parts
    in 2^52: their cuts add in another order, and where the processor has FMA a fused step rounds
    once where the plain loop rounds twice. The output and the lines
    are floats, so that shows only where a double lies that close to halfway between two floats,
    and then by one float step of that sample, at most 2^-24 of the peak; a line slot stored the
    other way comes back on the repeats, a fraction of a float step, scaled by the loop's gain
    (with short times and much feedback, on many samples). So: none by more than 2^-23 of the
    output's peak. */
void expectSame (const std::function<void (Rig&)>& setUp, const std::function<void (Rig&, int)>& change,
                 int parts, double level, int block = 512)
{
    Rig lanes, plain;
    plain.eng.usePlainLoop (true);
    setUp (lanes);
    setUp (plain);
    const int each = 24000;
    const auto in = hits (each * parts, level);
    double worst = 0.0, top = 0.0;
    for (int k = 0; k < parts; ++k)
    {
        change (lanes, k);
        change (plain, k);
        lanes.updated = plain.updated = false;
        delaytest::Stereo piece { std::vector<float> (in.l.begin() + k * each, in.l.begin() + (k + 1) * each),
                                  std::vector<float> (in.r.begin() + k * each, in.r.begin() + (k + 1) * each) };
        const auto a = lanes.run (piece, block), b = plain.run (piece, block);
        for (size_t i = 0; i < a.l.size(); ++i)
            for (const auto& [x, y] : { std::pair { a.l[i], b.l[i] }, std::pair { a.r[i], b.r[i] } })
            {
                worst = std::max (worst, (double) std::abs (x - y));
                top = std::max (top, (double) std::abs (y));
            }
    }
    EXPECT_LE (worst, std::ldexp (top, -23));
    EXPECT_GT (top, 0.01 * level); // the loops ran: there is something to compare
}

const auto nothing = [] (Rig&, int) {};

} // namespace

TEST (DelayLanes, TapeDefaultsMatchThePlainLoop)
{
    expectSame ([] (Rig&) {}, nothing, 3, 0.3);
    expectSame ([] (Rig&) {}, nothing, 2, 0.3, 64);
}

TEST (DelayLanes, ShortSubChunksMatch)
{
    // Blocks a little past 64 samples end in sub-chunks of one to four samples, on which the
    // block form's staggered filter steps start and stop.
    for (int block : { 65, 66, 67, 68, 69 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        expectSame ([] (Rig&) {}, nothing, 1, 0.3, block);
    }
}

TEST (DelayLanes, SaturatedTapeAndLimiterMatch)
{
    expectSame (
        [] (Rig& r) {
            r[delay::feedbackIndex] = 110.0f;
            r[delay::timeIndex] = 37.0f;
        },
        nothing, 3, 3.0);
}

TEST (DelayLanes, ShortestTimesMatch)
{
    // Heads two samples back read what the loop wrote a moment ago.
    expectSame (
        [] (Rig& r) {
            r[delay::timeIndex] = 1.0f;
            r[delay::feedbackIndex] = 90.0f;
            r[delay::lowcutIndex] = 20.0f;
            r[delay::highcutIndex] = 20000.0f;
        },
        nothing, 2, 0.5);
}

TEST (DelayLanes, PingPongHoldAndModulationMatch)
{
    expectSame (
        [] (Rig& r) {
            r[delay::modeIndex] = 1.0f;
            r[delay::moddepthIndex] = 100.0f;
            r[delay::modrateIndex] = 5.0f;
            r[delay::widthIndex] = 160.0f;
            r[delay::duckIndex] = 60.0f;
        },
        [] (Rig& r, int k) { r[delay::holdIndex] = k == 1 ? 1.0f : 0.0f; }, 3, 0.4);
}

TEST (DelayLanes, MovingTimesCutsAndFlavoursMatch)
{
    expectSame (
        [] (Rig& r) { r[delay::modeIndex] = 2.0f; },
        [] (Rig& r, int k) {
            const float times[] = { 380.0f, 90.0f, 600.0f, 250.0f, 250.0f, 40.0f };
            const float flavours[] = { 1.0f, 1.0f, 0.0f, 1.0f, 2.0f, 1.0f };
            r[delay::timeIndex] = times[k];
            r[delay::flavourIndex] = flavours[k];
            r[delay::lowcutIndex] = k % 2 == 0 ? 20.0f : 400.0f;
            r[delay::highcutIndex] = k % 3 == 0 ? 20000.0f : 3000.0f;
            r[delay::spreadIndex] = (float) (k * 30 - 70);
        },
        6, 0.5);
}

TEST (DelayLanes, TimesAroundTheBlockFormsReachMatch)
{
    // Below about 1.4 ms at 48 kHz a head's reads of a 64-sample sub-chunk reach slots it writes
    // (the block form gives way to the one-sample loop well before): the heads slide and swing
    // across that reach.
    expectSame (
        [] (Rig& r) {
            r[delay::moddepthIndex] = 100.0f;
            r[delay::modrateIndex] = 7.0f;
            r[delay::feedbackIndex] = 85.0f;
        },
        [] (Rig& r, int k) {
            const float times[] = { 1.3f, 1.45f, 1.7f, 1.35f, 3.0f, 1.4f };
            r[delay::timeIndex] = times[k];
            r[delay::modeIndex] = k == 3 ? 1.0f : 0.0f;
        },
        6, 0.6, 100);
}

TEST (DelayLanes, TapeFallsSilentWhereThePlainLoopDoes)
{
    // The repeats die away into true silence once the lines hold only residue: the two-lane
    // loops must see their own writes as the plain loop does, or the silence comes at another
    // sample (or never). Blocks of 77 end in sub-chunks of 13.
    for (int block : { 512, 77 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        const auto lastSound = [block] (bool plainLoop) {
            Rig rig;
            rig.eng.usePlainLoop (plainLoop);
            auto in = hits (24000, 0.5);
            in.l.resize (48000 * 30, 0.0f);
            in.r.resize (48000 * 30, 0.0f);
            const auto out = rig.run (in, block);
            size_t last = 0;
            for (size_t i = 0; i < out.l.size(); ++i)
                if (out.l[i] != 0.0f || out.r[i] != 0.0f)
                    last = i;
            return last;
        };
        const size_t lanes = lastSound (false), plain = lastSound (true);
        EXPECT_GT (plain, 48000u);               // the repeats rang on
        EXPECT_LT (plain, 48000u * 29);          // and were let go
        EXPECT_NEAR ((double) lanes, (double) plain, 64.0 + block);
    }
}
