// The colour stage, both channels a chunk at a time, against a plain one made of one-channel
// parts sample by sample: the sound waiting in its ring, the added part through the 4x
// oversampler and the averaged curve, and for the even colour the amount and the DC blocker.

#include "dsp/OvAdaa.h"
#include "dsp/OvOversampler.h"
#include "dynamics/CompColour.h"
#include "dynamics/CompModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

double oddCut (double u) { return u / std::sqrt (1.0 + u * u) - u; }
double oddCutAd (double u) { return std::sqrt (1.0 + u * u) - 0.5 * u * u; }
double square (double u) { return u * u; }
double squareAd (double u) { return u * u * u / 3.0; }

/** One channel of the colour stage, one sample at a time. */
struct PlainColour
{
    ov::Oversampler os;
    ov::Adaa odd, even;
    double cy[128] {};
    int cp = 0;
    double dc = 0.0, dcx = 0.0;

    double step (int colour, double amount, double dcA, double y, double both)
    {
        const double waited = cy[(cp - comp::COLOUR_LATENCY) & 127];
        cy[cp] = y;
        cp = (cp + 1) & 127;
        if (colour == 1)
        {
            const double rt = std::sqrt (amount);
            return waited + os.step (y, [&] (double u) { return odd.flat (rt * u, oddCut, oddCutAd); }) / rt;
        }
        const double e = amount * (0.4 + 0.6 * std::min (1.0, -both / 10.0)) * os.step (y, [&] (double u) { return even.flat (u, square, squareAd); });
        dc = dcA * (dc + e - dcx);
        dcx = e;
        return waited + dc;
    }
};

} // namespace

TEST (CompColour, ChunksOfBothChannelsFollowThePlainStageSampleForSample)
{
    struct Row
    {
        const char* what;
        int colour;
        double amount;
    };
    const Row rows[] = { { "VCA odd", 1, 0.03 }, { "FET odd", 1, 0.15 }, { "Vari-Mu even", 2, 0.05 } };
    const double dcA = std::exp (-1.0 / (48000.0 * 0.03));
    const int sizes[] = { 128, 1, 37, 128, 64, 5, 128, 127 };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        std::mt19937 rng (3);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        comp::ColourStage stage;
        stage.clear();
        PlainColour plain[2];
        double worst = 0.0, coloured = 0.0;
        int at = 0;
        for (int b = 0; at < 24000; ++b)
        {
            const int n = sizes[b % (int) std::size (sizes)];
            comp::Lanes y[128];
            double both[128];
            for (int i = 0; i < n; ++i)
            {
                const int k = at + i;
                // Hot enough that the curve bends: a tone with noise on the left, louder noise on
                // the right, quiet spells between; the gain reduction moves with it.
                const double loud = (k / 3000) % 2 == 0 ? 1.0 : 0.02;
                y[i] = comp::Lanes { loud * (2.5 * std::sin (0.031 * k) + 0.3 * noise (rng)), loud * 1.8 * noise (rng) };
                both[i] = -12.0 * loud * (1.0 + std::sin (0.0007 * k));
            }
            comp::Lanes before[128];
            std::copy (y, y + n, before);
            stage.process (row.colour, row.amount, std::sqrt (row.amount), dcA, y, both, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    const double want = plain[c].step (row.colour, row.amount, dcA, before[i][c], both[i]);
                    ASSERT_TRUE (std::isfinite (y[i][c]));
                    worst = std::max (worst, std::abs (y[i][c] - want));
                    // How far the colour moves the sound from the plain delayed copy.
                    if (at + i > 200)
                        coloured = std::max (coloured, std::abs (want - plain[c].cy[(plain[c].cp - 1 - comp::COLOUR_LATENCY) & 127]));
                }
            at += n;
        }
        // Rounding only: the stage's filters run in single precision (about 1e-7 of these hot
        // levels, a little more through the averaged curve's quotient over small steps); any
        // wrong tap or sample would show at 1e-4 or more.
        EXPECT_LT (worst, 3e-6);
        EXPECT_GT (coloured, 1e-3); // the comparison saw a colour that matters
    }
}
