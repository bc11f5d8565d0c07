// Four-wide values live only inside the inlined two-channel steps and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

// The oversamplers against their plain reference, sample for sample: same stage inputs in the
// same order with the same phases, same outputs to rounding, through a nonlinear stage with
// memory, silence, DC, clipping bursts and a reset.

#include "DspPlainOversampler.h"
#include "dsp/OvOversampler.h"
#include "dsp/OvOversamplerMore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{

/** A shaper with memory that records what it is given. */
struct Shaper
{
    double z = 0.0;
    std::vector<double> seen;
    std::vector<int> phases;

    double operator() (double v, int phase)
    {
        seen.push_back (v);
        phases.push_back (phase);
        z = 0.7 * z + 0.3 * v;
        return std::tanh (2.0 * v + z) + 0.01 * phase;
    }
};

std::vector<double> testSignal (int n)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<double> x ((size_t) n);
    for (int k = 0; k < n; ++k)
    {
        const int part = (k / 1000) % 4;
        x[(size_t) k] = part == 0   ? noise (rng)
                      : part == 1 ? 0.0
                      : part == 2 ? 0.75
                                  : 8.0 * std::sin (0.013 * k) + noise (rng);
    }
    return x;
}

/** One oversampling path, fast and plain, each with its own shaper; reset() starts both afresh. */
struct Path
{
    const char* what;
    std::function<double (double, Shaper&)> fast, plain;
    std::function<void()> reset;
};

} // namespace

TEST (DspOversamplerMatch, FastPathsFollowThePlainReferenceSampleForSample)
{
    auto os = std::make_shared<ov::Oversampler>();
    auto osMore = std::make_shared<ov::OversamplerMore>();
    auto more = std::make_shared<ov::OversamplerMore>();
    auto ref = std::make_shared<dsptest::PlainOversampler>();
    auto refMore = std::make_shared<dsptest::PlainOversamplerMore>();
    auto refAlone = std::make_shared<dsptest::PlainOversamplerMore>();

    const Path paths[] = {
        { "4x",
          [=] (double v, Shaper& s) { return os->step (v, s); },
          [=] (double v, Shaper& s) { return ref->step (v, s); },
          [=] { os->reset(); *ref = {}; } },
        { "8x",
          [=] (double v, Shaper& s) {
              return os->step (v, [&] (double u, int) { return osMore->step (u, s); });
          },
          [=] (double v, Shaper& s) {
              return ref->step (v, [&] (double u, int) { return refMore->step (u, s); });
          },
          [=] {
              os->reset();
              osMore->reset();
              *ref = {};
              *refMore = {};
          } },
        { "one doubling",
          [=] (double v, Shaper& s) { return more->step (v, s); },
          [=] (double v, Shaper& s) { return refAlone->step (v, s); },
          [=] { more->reset(); *refAlone = {}; } },
    };

    const auto x = testSignal (20000);
    for (const auto& p : paths)
    {
        SCOPED_TRACE (p.what);
        p.reset();
        Shaper fastShaper, plainShaper;
        double worst = 0.0;
        for (int round = 0; round < 2; ++round)
        {
            // The second round starts mid-stream from a reset, with the shapers' memories kept.
            const size_t n = round == 0 ? x.size() : 5000;
            for (size_t k = 0; k < n; ++k)
            {
                const double a = p.fast (x[k], fastShaper);
                const double b = p.plain (x[k], plainShaper);
                ASSERT_TRUE (std::isfinite (a));
                worst = std::max (worst, std::abs (a - b));
            }
            p.reset();
        }
        EXPECT_LT (worst, 1e-13);
        ASSERT_EQ (fastShaper.seen.size(), plainShaper.seen.size());
        EXPECT_EQ (fastShaper.phases, plainShaper.phases);
        double worstSeen = 0.0;
        for (size_t k = 0; k < fastShaper.seen.size(); ++k)
            worstSeen = std::max (worstSeen, std::abs (fastShaper.seen[k] - plainShaper.seen[k]));
        EXPECT_LT (worstSeen, 1e-13);
    }
}

TEST (DspOversamplerMatch, BothChannelsSideBySideGiveEachChannelTheOneChannelBits)
{
    // Left and right differ (the right channel is the left reversed and scaled), each channel has
    // its own shaper; the two-channel steps must give what two one-channel units give, exactly,
    // with the same phases, at 4x and with one and two more doublings inside.
    const auto x = testSignal (12000);
    for (int depth = 0; depth < 3; ++depth)
    {
        SCOPED_TRACE (depth);
        ov::OversamplerOf<ov::Pair> both;
        ov::OversamplerMoreOf<ov::Pair> bothMore[2];
        ov::Oversampler one[2];
        ov::OversamplerMore oneMore[2][2];
        Shaper shapers[2], oneShapers[2];
        int mismatches = 0;
        for (size_t k = 0; k < x.size(); ++k)
        {
            if (k == 7000)
            {
                both.reset();
                for (int c = 0; c < 2; ++c)
                {
                    one[c].reset();
                    bothMore[c].reset();
                    oneMore[c][0].reset();
                    oneMore[c][1].reset();
                }
            }
            const ov::Pair in { x[k], -0.6 * x[x.size() - 1 - k] };
            const auto shapeBoth = [&] (ov::Pair v, int phase) {
                return ov::Pair { shapers[0] (v[0], phase), shapers[1] (v[1], phase) };
            };
            const ov::Pair y = both.step (in, [&] (ov::Pair v, int phase) {
                if (depth == 0)
                    return shapeBoth (v, phase);
                return bothMore[0].step (v, [&] (ov::Pair u, int p1) {
                    if (depth == 1)
                        return shapeBoth (u, p1);
                    return bothMore[1].step (u, shapeBoth);
                });
            });
            for (int c = 0; c < 2; ++c)
            {
                const double yc = one[c].step (in[c], [&] (double v, int phase) {
                    if (depth == 0)
                        return oneShapers[c] (v, phase);
                    return oneMore[c][0].step (v, [&] (double u, int p1) {
                        if (depth == 1)
                            return oneShapers[c] (u, p1);
                        return oneMore[c][1].step (u, oneShapers[c]);
                    });
                });
                mismatches += yc == y[c] ? 0 : 1;
            }
        }
        EXPECT_EQ (mismatches, 0);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (shapers[c].seen, oneShapers[c].seen);
            EXPECT_EQ (shapers[c].phases, oneShapers[c].phases);
        }
        EXPECT_EQ (shapers[1].seen.size(), x.size() * (4u << depth));
    }
}
