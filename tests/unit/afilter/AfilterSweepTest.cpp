// The modulation's block passes against their one-sample forms: the same bits for every LFO
// shape, for phases on and around the quarter turns, for cutoffs below, inside and above the
// table, on block lengths that leave a tail past the four-wide steps and on unaligned buffers.

#include "tone/AfilterSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

/** Phases the LFO meets: random ones in [0, 1), the quarter turns and their neighbours, and a few
    past one (a chunk's clock can run on beyond a turn before it is wrapped). */
std::vector<double> phases()
{
    std::vector<double> p;
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> turn (0.0, 1.0);
    for (int i = 0; i < 400; ++i)
        p.push_back (turn (rng));
    for (double q : { 0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0, 1.25, 2.5, 7.75 })
        for (double d : { -1e-12, 0.0, 1e-12 })
            if (q + d >= 0.0)
                p.push_back (q + d);
    p.push_back (std::nextafter (1.0, 0.0));
    p.push_back (-0.3);
    return p;
}
} // namespace

TEST (AfilterSweep, LfoValuesMatchOneSampleFormForEveryShapeLengthAndAlignment)
{
    const auto ph = phases();
    std::vector<uint32_t> n (ph.size());
    for (size_t i = 0; i < n.size(); ++i)
        n[i] = (uint32_t) (i * 2654435761u) & afilter::cycleMask;
    std::vector<double> out (ph.size() + 8);
    for (int shape = 0; shape <= 6; ++shape)
        for (double w : { 0.0005, 0.01, 0.25 })
            for (int offset : { 0, 1, 3 })
                for (int m : { 0, 1, 3, 4, 5, 7, 25, 65, (int) ph.size() - offset })
                {
                    std::fill (out.begin(), out.end(), -7.0);
                    afilter::sweep::lfoValues (shape, ph.data() + offset, n.data() + offset, w, out.data() + 1, m);
                    for (int i = 0; i < m; ++i)
                    {
                        const double want = afilter::lfoValue (shape, ph[(size_t) (offset + i)], n[(size_t) (offset + i)], w);
                        ASSERT_TRUE (sameBits (out[(size_t) i + 1], want))
                            << "shape " << shape << " phase " << ph[(size_t) (offset + i)] << ": " << out[(size_t) i + 1]
                            << " vs " << want;
                    }
                    EXPECT_EQ (out[0], -7.0);
                    EXPECT_EQ (out[(size_t) m + 1], -7.0) << "written past the block";
                }
}

TEST (AfilterSweep, CutoffsMatchOneSampleFormInsideAndOutsideTheTable)
{
    // A table like the engine's: rising coefficients, one entry past the top.
    std::vector<double> table (4098);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::tan (3.14159265358979323846 * std::exp (2.772588722239781 + (double) i / 600.0) / 96000.0);

    struct Case
    {
        const char* name;
        afilter::sweep::Reach reach;
    };
    const Case cases[] = {
        { "inside", { 1800.0, 300.0, 700.0 } },
        { "reaching below the table", { 200.0, -900.0, 1200.0 } },
        { "reaching above the table", { 3900.0, 500.0, 800.0 } },
        { "not finite", { std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0 } },
    };
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> lfo (-1.0, 1.0), level (0.0, 1.0);
    const int size = 131;
    std::vector<double> v (size), e (size);
    for (int i = 0; i < size; ++i)
    {
        v[(size_t) i] = lfo (rng);
        e[(size_t) i] = level (rng);
    }
    v[0] = -1.0;
    v[1] = 1.0;
    e[1] = 1.0;
    for (const auto& c : cases)
        for (int m : { 1, 4, 6, 64, size })
        {
            std::vector<double> u ((size_t) m), g ((size_t) m);
            afilter::sweep::cutoffs (c.reach, table.data(), v.data(), e.data(), u.data(), g.data(), m);
            for (int i = 0; i < m; ++i)
            {
                const double wantU = afilter::sweep::unitsOf (c.reach, v[(size_t) i], e[(size_t) i]);
                ASSERT_TRUE (sameBits (u[(size_t) i], wantU)) << c.name << " sample " << i;
                ASSERT_GE (u[(size_t) i], 0.0) << c.name;
                ASSERT_LE (u[(size_t) i], 4096.0) << c.name;
                ASSERT_TRUE (sameBits (g[(size_t) i], afilter::sweep::coefficientAt (table.data(), wantU))) << c.name << " sample " << i;
            }
        }
}
