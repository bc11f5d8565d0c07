// The sine of a phase in turns against std::sin over whole and negative turns, and at the
// quarter turns where it is exact.

#include "dsp/OvTurns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST (DspTurns, SineOfTurnsMatchesStdSin)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> turn (0.0, 1.0), wide (-40.0, 40.0);
    double worst = 0.0;
    for (int k = 0; k < 400000; ++k)
    {
        const double t = k % 4 == 0 ? wide (rng) : (k < 4000 ? k / 4000.0 : turn (rng));
        // Whole turns taken off first (exactly), so the reference's own argument stays close.
        const double frac = t - std::floor (t);
        worst = std::max (worst, std::abs (ov::sinOfTurns (t) - std::sin (2.0 * M_PI * frac)));
    }
    EXPECT_LT (worst, 2e-15);
    EXPECT_EQ (ov::sinOfTurns (0.0), 0.0);
    EXPECT_EQ (ov::sinOfTurns (0.25), 1.0);
    EXPECT_EQ (ov::sinOfTurns (0.75), -1.0);
}
