// Both channels' filter side by side against the one-channel circuit it stands in for, on every
// circuit, a few types, both slopes and DRIVE off, half and full, with the cutoff moving every
// sample and hot input: the same numbers, bit for bit (the linear Clean path included), or within
// rounding where the processor fuses multiply-adds.

#include "tone/AfilterCircuit.h"
#include "tone/AfilterCircuitPair.h"

#include "dsp/OvVectorAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

TEST (AfilterCircuitPair, BothChannelsFollowTheOneChannelCircuit)
{
    struct Row
    {
        int circuit, type, slope;
        double drive, res;
    };
    const Row rows[] = { { 0, 0, 1, 0.0, 35.0 }, { 0, 2, 0, 50.0, 90.0 }, { 1, 0, 1, 0.0, 60.0 }, { 1, 3, 0, 100.0, 100.0 },
                         { 2, 1, 1, 100.0, 80.0 }, { 2, 4, 0, 30.0, 10.0 },
                         // Clean without DRIVE on every mix and slope the linear pass serves.
                         { 0, 0, 0, 0.0, 20.0 }, { 0, 1, 0, 0.0, 50.0 }, { 0, 4, 1, 0.0, 70.0 }, { 0, 3, 1, 0.0, 100.0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (::testing::Message() << "circuit " << row.circuit << " type " << row.type << " slope " << row.slope
                                           << " drive " << row.drive);
        double v[afilter::glideCount] {};
        afilter::circuitTargets (v, row.res, row.drive, row.circuit, row.type, row.slope);
        afilter::Flags f;
        f.svf = v[afilter::XF] < 1.0;
        f.ladder = v[afilter::XF] > 0.0;
        f.second = v[afilter::W24] > 0.0;
        f.nonlinear = v[afilter::KIN] > 0.0 || v[afilter::BT] > 0.0;
        f.lowOnly = v[afilter::MH] == 0.0 && v[afilter::MB] == 0.0 && v[afilter::ML] == 1.0;

        afilter::Circuit one[2];
        afilter::CircuitPair both;
        for (auto& c : one)
        {
            c.reset();
            c.clearIdle (f, v[afilter::K_]);
        }
        both.reset();
        both.clearIdle (f, v[afilter::K_]);

        std::mt19937 rng (row.circuit * 10 + row.type);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        double worst = 0.0;
        const int base = 16; // base samples per block
        std::vector<afilter::DrivePair> drives (base);
        std::vector<ov::Pair> u (4 * base);
        for (int blockIndex = 0; blockIndex < 200; ++blockIndex)
        {
            for (int i = 0; i < base; ++i)
            {
                const double t = (blockIndex * base + i) * 0.01;
                drives[(size_t) i].prepare (0.05 + 0.04 * (1.0 + std::sin (t)), 0.3 + 0.2 * std::cos (0.7 * t), v, f);
            }
            for (auto& s : u)
                s = ov::Pair { 3.0 * noise (rng), 0.5 * noise (rng) };
            std::vector<ov::Pair> in = u;
            both.run (u.data(), 4 * base, drives.data(), f);
            for (int j = 0; j < 4 * base; ++j)
                for (int c = 0; c < 2; ++c)
                {
                    afilter::Drive d;
                    afilter::Circuit::prepareDrive (d, drives[(size_t) (j / 4)].g[c], v);
                    d.on = &f;
                    const double want = one[c].stage (in[(size_t) j][c], d);
                    ASSERT_TRUE (std::isfinite (u[(size_t) j][c]));
                    worst = std::max (worst, std::abs (u[(size_t) j][c] - want));
                }
            both.repair (v[afilter::K_]);
            for (auto& c : one)
                c.repair (v[afilter::K_]);
        }
        if (ov::simd::hasFusedAvx2())
            EXPECT_LT (worst, 1e-9);
        else
            EXPECT_EQ (worst, 0.0);
    }
}
