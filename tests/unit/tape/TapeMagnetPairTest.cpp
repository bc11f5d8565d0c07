// Both tracks' tape stepped side by side against the one-track step: every machine, bias off,
// aligned and over-biased, quiet and very hot input, including the curve's tail and a value
// that is not a number; grainy input, whose curve reads leave the segments the step before
// read, and smooth input, whose reads mostly stay in them.

#include "tone/TapeCurve.h"
#include "tone/TapeMachine.h"
#include "tone/TapeMagnet.h"
#include "tone/TapeMagnetPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

TEST (TapeMagnetPair, BothTracksFollowTheOneTrackStep)
{
    struct Row
    {
        int machine;
        double biasL, biasR; // bias amplitudes of the two tracks
        double level;        // input scale
        double grain;        // share of white noise
    };
    const Row rows[] = { { 0, 0.45, 0.45, 0.3, 0.3 }, { 1, 0.0, 0.45, 0.5, 0.3 }, { 2, 0.9, 0.2, 2.0, 0.3 },
                         { 3, 0.5, 0.5, 40.0, 0.3 },  { 0, 0.45, 0.45, 0.6, 0.0 }, { 3, 0.0, 0.5, 1.5, 0.0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.machine);
        const tape::MachineSettings m = tape::settingsOf (1, row.machine, 0);
        const tape::Curve& curve = tape::curveOf (row.machine);
        tape::Magnet one[2], pairL, pairR;
        const double bias[2] = { row.biasL, row.biasR };
        for (int c = 0; c < 2; ++c)
        {
            tape::setTape (one[c], m);
            one[c].A = bias[c];
            tape::clearTape (one[c], &curve);
        }
        pairL = one[0];
        pairR = one[1];
        tape::MagnetPair both;
        both.load (pairL, pairR);

        std::mt19937 rng (row.machine + 3);
        std::normal_distribution<double> g (0.0, 1.0);
        double worst = 0.0;
        for (int k = 0; k < 40000; ++k)
        {
            const double t = k / 384000.0;
            double x[2] = { row.level * (std::sin (2.0 * M_PI * 150.0 * t) + row.grain * g (rng)),
                            row.level * (row.grain > 0.0 ? 0.2 * g (rng) : 0.5 * std::sin (2.0 * M_PI * 3100.0 * t)) };
            if (k % 5000 < 200)
                x[1] = 0.0; // one track silent
            if (k == 20000)
                x[0] = __builtin_nan ("");
            const ov::Pair y = tape::tapeStepPair (both, curve, ov::Pair { x[0], x[1] });
            for (int c = 0; c < 2; ++c)
            {
                const double want = tape::tapeStep (one[c], curve, x[c]);
                ASSERT_TRUE (std::isfinite (y[c]));
                worst = std::max (worst, std::abs (y[c] - want));
            }
        }
        // Only the exponential differs (in its last places).
        EXPECT_LT (worst, 1e-12);
        both.store (pairL, pairR);
        EXPECT_NEAR (pairL.Mi, one[0].Mi, 1e-12);
        EXPECT_NEAR (pairR.M, one[1].M, 1e-12);
        EXPECT_NEAR (pairL.out, one[0].out, 1e-12);
    }
}

// The run over a block (on this processor's build: fused where it has AVX2 and FMA), with and
// without the output held one step late, against the one-track step on grainy and smooth input.
TEST (TapeMagnetPair, TheRunOverABlockFollowsTheOneTrackStep)
{
    struct Row
    {
        int machine;
        double grain;
        bool late;
    };
    const Row rows[] = { { 0, 0.3, false }, { 3, 0.3, true }, { 1, 0.0, true }, { 2, 0.0, false } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.machine);
        const tape::MachineSettings m = tape::settingsOf (1, row.machine, 0);
        const tape::Curve& curve = tape::curveOf (row.machine);
        tape::Magnet one[2];
        for (auto& t : one)
        {
            tape::setTape (t, m);
            t.A = m.acal;
            tape::clearTape (t, &curve);
        }
        tape::MagnetPair both;
        both.load (one[0], one[1]);

        constexpr int n = 6000;
        std::mt19937 rng (row.machine + 11);
        std::normal_distribution<double> g (0.0, 1.0);
        std::vector<ov::Pair> v ((size_t) n);
        std::vector<double> bias ((size_t) n, m.acal);
        for (int k = 0; k < n; ++k)
        {
            const double t = k / 384000.0;
            v[(size_t) k] = ov::Pair { 0.4 * std::sin (2.0 * M_PI * 220.0 * t) + row.grain * g (rng),
                                       0.3 * std::sin (2.0 * M_PI * 2900.0 * t) + row.grain * g (rng) };
        }
        const std::vector<ov::Pair> in = v;
        ov::Pair held { 0.25, -0.25 };
        // Two runs, so the second starts from what the first left.
        tape::runTape (both, curve, v.data(), n / 2, bias.data(), 0, row.late ? &held : nullptr);
        tape::runTape (both, curve, v.data() + n / 2, n / 2, bias.data(), 0, row.late ? &held : nullptr);

        double worst = 0.0, was[2] = { 0.25, -0.25 };
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < 2; ++c)
            {
                const double y = tape::tapeStep (one[c], curve, in[(size_t) k][c]);
                worst = std::max (worst, std::abs (v[(size_t) k][c] - (row.late ? was[c] : y)));
                was[c] = y;
            }
        EXPECT_LT (worst, 1e-12);
        if (row.late)
            EXPECT_NEAR (held[0], was[0], 1e-12);
    }
}

// The common move's exponential against std::exp over the steps a move can take, from the
// smallest that needs it to the largest, finely in the range the bias cycle uses; whole and
// taken as the product of a field's step and a share of it.
TEST (TapeMagnetPair, TheMoveExponentialFollowsStdExp)
{
    // e^-u as one value: a step of u, all of it taken.
    const auto expOfNegative = [] (ov::Pair u) {
        ov::Pair scale, p;
        tape::expOfProduct (u, ov::Pair {} + 1.0, u, scale, p);
        return scale * p;
    };
    double worst = 0.0;
    auto check = [&] (double u) {
        const ov::Pair e = expOfNegative (ov::Pair { u, 0.5 * u + 5e-6 });
        worst = std::max (worst, std::abs (e[0] / std::exp (-u) - 1.0));
        worst = std::max (worst, std::abs (e[1] / std::exp (-(0.5 * u + 5e-6)) - 1.0));
        const ov::Pair share { 0.37, 0.93 };
        ov::Pair scale, p;
        tape::expOfProduct (ov::Pair { u / 0.37, u / 0.93 }, share, ov::Pair { u, u }, scale, p);
        for (int l = 0; l < 2; ++l)
            worst = std::max (worst, std::abs (scale[l] * p[l] / std::exp (-u) - 1.0));
    };
    for (double u = 1e-5; u < 700.0; u *= 1.0007)
        check (u);
    for (int k = 0; k <= 200000; ++k)
        check (1e-5 + 6.0 * k / 200000.0);
    check (700.0);
    EXPECT_LT (worst, 1e-13);
}
