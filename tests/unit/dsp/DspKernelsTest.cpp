// The small kernels the engines share, each against a plain reference: the glide's two snap
// rules, the biquad section (against direct form I, and lane by lane), the Hermite read, the
// rest rule for filter memories and the silence test for doubles.

#include "dsp/OvBiquadSection.h"
#include "dsp/OvGlide.h"
#include "dsp/OvHermite.h"
#include "dsp/OvNumeric.h"
#include "dsp/OvWindowMax.h"
#include "dsp/OvBiquadCoeffs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
typedef double Pair __attribute__ ((vector_size (16)));

std::vector<double> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> x ((size_t) n);
    for (auto& v : x)
        v = u (rng);
    return x;
}

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

TEST (DspKernels, GlideApproachesGeometricallyAndSnapsWithinItsRule)
{
    // A glide of share k from 0 to 1 leaves (1 - k)^steps of the way; it lands on the target
    // exactly on the first step whose distance falls under the snap.
    struct Case { double k, snap; bool relative; double target; };
    for (const Case c : { Case { 0.1, 1e-5, false, 1.0 }, Case { 0.3, 1e-6, false, -2.0 },
                          Case { 0.05, 1e-7, true, 4.0 }, Case { 0.5, 1e-7, true, 0.25 } })
    {
        double v = 0.0;
        const double limit = c.relative ? c.snap * c.target : c.snap;
        int steps = 0;
        while (v != c.target && steps < 10000)
        {
            const double before = v;
            v = c.relative ? ov::glideRelative (v, c.target, c.k, c.snap) : ov::glide (v, c.target, c.k, c.snap);
            const double plain = before + (c.target - before) * c.k;
            if (std::abs (c.target - plain) < limit)
                ASSERT_EQ (v, c.target);
            else
                ASSERT_TRUE (sameBits (v, plain)) << "step " << steps;
            ++steps;
        }
        const int expected = (int) std::ceil (std::log (limit / std::abs (c.target)) / std::log (1.0 - c.k));
        EXPECT_NEAR (steps, expected, 1) << "k " << c.k;
    }
    // A relative snap never lands on a zero target (nothing is within 0 of it) but still glides.
    EXPECT_EQ (ov::glideRelative (1.0, 0.0, 0.5, 1e-7), 0.5);
}

TEST (DspKernels, SectionIsTheDirectFormAndTheSameOnEveryLane)
{
    const ov::BiquadCoeffs c { 0.2, 0.3, 0.1, -0.6, 0.25 };
    const auto x = noise (2000, 3);
    const auto x2 = noise (2000, 4);

    double z[2] {}, zr[2] {}, x1 = 0.0, xm2 = 0.0, y1 = 0.0, y2 = 0.0;
    Pair p0 {}, p1 {};
    const double arr[5] = { c.b0, c.b1, c.b2, c.a1, c.a2 };
    double a0 = 0.0, a1 = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double y = ov::section (c, z, x[i]);
        const double ref = c.b0 * x[i] + c.b1 * x1 + c.b2 * xm2 - c.a1 * y1 - c.a2 * y2;
        ASSERT_NEAR (y, ref, 1e-12) << "sample " << i;
        xm2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = ref;

        // Each lane of a pair, and the coefficient-array form, give the single lane's bits.
        const double yr = ov::section (c, zr, x2[i]);
        const Pair yp = ov::section (c, p0, p1, Pair { x[i], x2[i] });
        const double ya = ov::section (arr, a0, a1, x[i]);
        ASSERT_TRUE (sameBits (yp[0], y) && sameBits (yp[1], yr) && sameBits (ya, y)) << "sample " << i;
    }
    EXPECT_TRUE (sameBits (p0[1], zr[0]) && sameBits (p1[1], zr[1]));
}

TEST (DspKernels, HermiteIsExactOnNodesAndOnQuadratics)
{
    const auto quad = [] (double t) { return 0.3 * t * t - 1.2 * t + 0.7; };
    for (double f : { 0.0, 0.125, 0.5, 0.77, 1.0 })
        EXPECT_NEAR (ov::hermite (quad (-1.0), quad (0.0), quad (1.0), quad (2.0), f), quad (f), 1e-12) << f;
    EXPECT_EQ (ov::hermite (5.0, -1.0, 3.0, 9.0, 0.0), -1.0);
    EXPECT_NEAR (ov::hermite (5.0, -1.0, 3.0, 9.0, 1.0), 3.0, 1e-12);

    const Pair v = ov::hermite (Pair { 1.0, 4.0 }, Pair { 2.0, -1.0 }, Pair { 0.5, 3.0 }, Pair { -2.0, 0.0 }, 0.3);
    EXPECT_TRUE (sameBits (v[0], ov::hermite (1.0, 2.0, 0.5, -2.0, 0.3)));
    EXPECT_TRUE (sameBits (v[1], ov::hermite (4.0, -1.0, 3.0, 0.0, 0.3)));
}

TEST (DspKernels, FlushedPutsTinyAndNonFiniteValuesToRest)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double in, out; };
    for (const Case c : { Case { 0.5, 0.5 }, Case { -1e-19, -1e-19 }, Case { 1e-20, 1e-20 }, Case { -1e-20, -1e-20 },
                          Case { 9e-21, 0.0 }, Case { -1e-300, 0.0 }, Case { 4.9e-324, 0.0 }, Case { inf, 0.0 },
                          Case { -inf, 0.0 }, Case { std::nan (""), 0.0 }, Case { -0.0, 0.0 }, Case { 1e300, 1e300 } })
    {
        EXPECT_TRUE (sameBits (ov::flushed (c.in), c.out)) << c.in;
        double pair[2] = { c.in, -c.in };
        ov::flush (pair);
        EXPECT_TRUE (sameBits (pair[0], c.out) && sameBits (pair[1], ov::flushed (-c.in))) << c.in;
    }
}

/** silentBlock over 257 samples of zeros (one of them -0) with one loud sample at the end. */
template <typename Sample>
void expectSilentBlockSeesEveryBitButTheSign (std::initializer_list<Sample> loud)
{
    std::vector<Sample> x (257, Sample (0));
    EXPECT_TRUE (ov::silentBlock (x.data(), (int) x.size()));
    x[100] = -Sample (0);
    EXPECT_TRUE (ov::silentBlock (x.data(), (int) x.size()));
    for (Sample v : loud)
    {
        x[256] = v;
        EXPECT_FALSE (ov::silentBlock (x.data(), (int) x.size())) << v;
        EXPECT_TRUE (ov::silentBlock (x.data(), 256)) << "the last sample is outside";
        x[256] = Sample (0);
    }
    EXPECT_TRUE (ov::silentBlock (x.data(), 0));
}

TEST (DspKernels, SilentBlockOfDoublesSeesEveryBitButTheSign)
{
    expectSilentBlockSeesEveryBitButTheSign<double> ({ 4.9e-324, -1e-300, std::nan (""), 1.0 });
}

TEST (DspKernels, SilentBlockOfFloatsSeesEveryBitButTheSign)
{
    expectSilentBlockSeesEveryBitButTheSign<float> ({ 1.4e-45f, -1e-30f, std::nanf (""), 1.0f });
}

TEST (DspKernels, WindowMaxComesToRestOnZeros)
{
    // At rest, fed zeros it gives zeros: the test an engine makes before it stops running it.
    // It holds what the last block kept too, so it may come to rest a block after its window.
    for (int span : { 1, 7, 64 })
    {
        ov::WindowMax w;
        w.allocate (64);
        w.restart (span);
        EXPECT_TRUE (w.atRest());
        w.push (0.25);
        EXPECT_FALSE (w.atRest());
        int zeros = 0;
        while (! w.atRest() && zeros < 3 * span)
        {
            w.push (0.0);
            ++zeros;
        }
        EXPECT_TRUE (w.atRest());
        EXPECT_LE (zeros, 2 * span) << span;
        for (int i = 0; i < 3 * span; ++i)
            ASSERT_EQ (w.push (0.0), 0.0) << span;
        EXPECT_TRUE (w.atRest());
    }
}
