// The vector per-bin loops (two lanes, and four where the processor has them) against their
// plain forms: bit for bit the same on random spectra with odd and even bin counts, zero
// widths, silent and huge bins, and not-a-number.

#include "dsp/OvFft.h"
#include "space/DenoiseKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

/** Random levels over twelve decades, with a few exact zeros, huge values and NaN. */
std::vector<double> levels (int n, unsigned seed, bool withNan)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> decade (-12.0, 0.0);
    std::vector<double> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = std::pow (10.0, decade (rng));
    v[3] = 0.0;
    v[(size_t) n / 2] = 1e12;
    if (withNan)
        v[(size_t) n / 3] = std::numeric_limits<double>::quiet_NaN();
    return v;
}

std::vector<double> runningSums (const std::vector<double>& x)
{
    std::vector<double> cs (x.size() + 1, 0.0);
    for (size_t k = 0; k < x.size(); ++k)
        cs[k + 1] = cs[k] + x[k];
    return cs;
}

bool sameBits (const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0;
}

struct Case
{
    int half;
    int widthScale; // widths k / widthScale (0: all zero), clamped to 0..64
    bool withNan;
};

const Case cases[] = { { 512, 30, false }, { 1024, 10, false }, { 1025, 10, true }, { 7, 1, false }, { 1024, 0, false }, { 4096, 20, true } };

std::vector<int> widths (int nb, int scale, int least)
{
    std::vector<int> w ((size_t) nb);
    for (int k = 0; k < nb; ++k)
        w[(size_t) k] = scale == 0 ? least : std::clamp (k / scale + least, 0, 64);
    return w;
}

} // namespace

TEST (DenoiseKernels, PeakLimitMatchesThePlainFormBitForBit)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "half " << c.half);
        const int nb = c.half + 1;
        auto lg = levels (nb, 5u + (unsigned) c.half, c.withNan);
        for (auto& x : lg)
            x = std::log (x + 1e-30);
        const auto cs = runningSums (lg);
        const auto w = widths (nb, c.widthScale, 8);
        auto plain = lg;
        denoise::kernels::limitPeaksPlain (plain.data(), cs.data(), w.data(), c.half);
        for (bool wide : { false, ov::Fft::fourLanes() })
        {
            auto fast = lg;
            denoise::kernels::limitPeaks (fast.data(), cs.data(), w.data(), c.half, wide);
            EXPECT_TRUE (sameBits (plain, fast)) << (wide ? "four lanes" : "two lanes");
        }
        if (! c.withNan)
        {
            EXPECT_FALSE (sameBits (plain, lg)); // the limit did lower some peaks
        }
    }
}

TEST (DenoiseKernels, GainRuleMatchesThePlainFormBitForBit)
{
    for (const auto& c : cases)
        for (double beta : { 0.0, 0.9 })
        {
            SCOPED_TRACE (testing::Message() << "half " << c.half << " beta " << beta);
            const int nb = c.half + 1;
            const auto psd = levels (nb, 11u + (unsigned) c.half, c.withNan);
            const auto noise = levels (nb, 12u + (unsigned) c.half, false);
            const auto floor = std::vector<double> ((size_t) nb, 0.25);
            const auto cs = runningSums (psd);
            const auto w = widths (nb, c.widthScale, 0);
            auto prior = levels (nb, 13u + (unsigned) c.half, false);
            auto priorPlain = prior, priorFast = prior;
            std::vector<double> gainPlain ((size_t) nb), gainFast ((size_t) nb);

            denoise::kernels::GainBins b;
            b.psd = psd.data();
            b.cs = cs.data();
            b.width = w.data();
            b.noise = noise.data();
            b.floor = floor.data();
            b.half = c.half;
            b.thr = 2.5;
            b.beta = beta;
            b.prior = priorPlain.data();
            b.gain = gainPlain.data();
            denoise::kernels::gainRulePlain (b);
            for (bool wide : { false, ov::Fft::fourLanes() })
            {
                priorFast = prior;
                b.prior = priorFast.data();
                b.gain = gainFast.data();
                b.wide = wide;
                denoise::kernels::gainRule (b);
                EXPECT_TRUE (sameBits (priorPlain, priorFast)) << (wide ? "four lanes" : "two lanes");
                EXPECT_TRUE (sameBits (gainPlain, gainFast)) << (wide ? "four lanes" : "two lanes");
            }

            // The rule did work: gains between the floor and 1, some open and some at the floor.
            int open = 0, closed = 0;
            for (double g : gainPlain)
                if (! std::isnan (g))
                {
                    open += g > 0.9;
                    closed += g == 0.25;
                }
            EXPECT_GT (open, 0);
            EXPECT_GT (closed, 0);
        }
}

TEST (DenoiseKernels, LevelsOfLogsWithinThreeUnitsInTheLastPlaceOfStdExp)
{
    // Logs of levels from 1e-30 (the tracker's least) to 1e6, an odd count so the tail runs too.
    const int n = 4097;
    std::vector<double> lg ((size_t) n), plain ((size_t) n), fast ((size_t) n);
    for (int k = 0; k < n; ++k)
        lg[(size_t) k] = -69.1 + 83.0 * k / (n - 1) + 1e-3 * std::sin (k * 0.7);
    denoise::kernels::levelsOfLogsPlain (plain.data(), lg.data(), 1, n);
    denoise::kernels::levelsOfLogs (fast.data(), lg.data(), 1, n);
    double worst = 0.0;
    for (int k = 1; k < n; ++k)
        worst = std::max (worst, std::abs (fast[(size_t) k] - plain[(size_t) k]) / plain[(size_t) k]);
    EXPECT_LE (worst, 3.0 * std::numeric_limits<double>::epsilon());
    EXPECT_EQ (fast[0], 0.0); // outside the range asked for: untouched
}

TEST (DenoiseKernels, LogsOfMinimaWithin1e8OfStdLog)
{
    // Minima over twelve decades and exact zeros (the log of the 1e-30 offset), odd count.
    const int n = 4097;
    const auto a = levels (n, 21u, false), b = levels (n, 22u, false);
    std::vector<double> plain ((size_t) n), fast ((size_t) n);
    denoise::kernels::logsOfMinimaPlain (plain.data(), a.data(), b.data(), 1.78, 0, n);
    denoise::kernels::logsOfMinima (fast.data(), a.data(), b.data(), 1.78, 0, n);
    double worst = 0.0;
    for (int k = 0; k < n; ++k)
        worst = std::max (worst, std::abs (fast[(size_t) k] - plain[(size_t) k]));
    EXPECT_LT (worst, 1e-8);
    EXPECT_NEAR (fast[3], std::log (1e-30), 1e-8);
}
