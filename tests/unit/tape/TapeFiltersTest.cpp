// The first-order sections run over a stretch with the state taken on from itself alone, against
// the plain section: pre- and de-emphasis of every standard's corners at four times 44.1 and
// 48 kHz, on white noise and on a full-scale square; and the pair still undoes itself.

#include "tone/TapeFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST (TapeFilters, TheStretchFormFollowsThePlainSection)
{
    struct Row
    {
        double tauUs, liftDb, fs;
    };
    const Row rows[] = { { 50.0, 3.0, 4.0 * 48000.0 }, { 70.0, 8.4, 4.0 * 44100.0 }, { 17.5, 3.0, 4.0 * 96000.0 },
                         { 120.0, 14.0, 4.0 * 48000.0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.tauUs);
        const double fz = 1.0e6 / (2.0 * M_PI * row.tauUs);
        const tape::First pe = tape::shelf1 (fz, fz * std::pow (10.0, row.liftDb / 20.0), row.fs);
        const tape::First de = tape::invert1 (pe);
        const tape::First::Fast peFast = pe.fast(), deFast = de.fast();
        std::mt19937 rng (7);
        std::uniform_real_distribution<double> u (-1.0, 1.0);
        double zp = 0.0, zd = 0.0, zpF = 0.0, zdF = 0.0, worst = 0.0, back = 0.0;
        for (int k = 0; k < 40000; ++k)
        {
            const double x = k < 20000 ? u (rng) : ((k / 37) % 2 == 0 ? 1.0 : -1.0);
            const double y = pe.run (zp, x), yF = peFast.run (zpF, x);
            const double w = de.run (zd, y), wF = deFast.run (zdF, yF);
            worst = std::max ({ worst, std::abs (yF - y), std::abs (wF - w) });
            back = std::max (back, std::abs (wF - x));
        }
        EXPECT_LT (worst, 1e-13);
        EXPECT_LT (back, 1e-12);
    }
}
