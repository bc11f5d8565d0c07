// The head reads this processor runs against the plain build, bit for bit, on a tape of music-
// like values: read places that glide, jump, sit on whole quarter-samples, reach past what was
// written, are held at both ends of the line, reads and writes that wrap round it.

#include "tone/TapeReads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
struct HeadRun
{
    std::vector<float> lines[2];
    std::vector<ov::Pair> z;
    ov::Pair loudest {};
};

HeadRun readWith (tape::HeadReadPass pass, int size, int since, unsigned wp, const std::vector<ov::Pair>& tape4,
              const std::vector<double>& mo, const std::vector<ov::Pair>& from, const std::vector<ov::Pair>& drift)
{
    const int m = (int) mo.size();
    HeadRun run;
    std::mt19937 rng (7);
    std::normal_distribution<float> g (0.0f, 0.3f);
    for (auto& line : run.lines)
    {
        line.resize ((size_t) size);
        for (auto& x : line)
            x = g (rng);
    }
    run.z.assign ((size_t) (4 * m), ov::Pair {});
    const tape::HeadReads h { { run.lines[0].data(), run.lines[1].data() }, size - 1, size, since, wp, size - 8.0,
                              tape4.data(), mo.data(), from.data(), drift.data() };
    run.loudest = pass (h, run.z.data(), m);
    return run;
}
} // namespace

TEST (TapeReads, TheFastBuildReadsTheSameBitsAsThePlainOne)
{
    constexpr int size = 4096, m = 64;
    struct Row
    {
        const char* name;
        int since;
        unsigned wp;
        double from, drift, jump; // where the read starts, its drift per quarter-sample, random jumps
    };
    const Row rows[] = {
        { "steady", size, 100u, 40.0, 1e-3, 0.0 },
        { "whole places", size, 7u, 12.0, 0.0, 0.0 },
        { "wrapping writes", size, (unsigned) size - 70u, 300.5, -2e-3, 0.0 },
        { "reads round the end of the line", size, 10u, 12.25, 0.01, 0.0 },
        { "past what was written", 10, 0u, 50.0, 0.05, 0.0 },
        { "held at the near end", size, 900u, -3.0, 0.1, 0.0 },
        { "held at the far end", size, 900u, size - 12.0, 0.6, 0.0 },
        { "jumping", size / 2, 3000u, 500.0, 0.01, 2000.0 },
        { "wrapping count", 4 * m, 0xFFFFFF80u, 200.0, 0.2, 50.0 },
    };
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::vector<ov::Pair> tape4 ((size_t) (4 * m)), from ((size_t) m), drift ((size_t) m);
        std::vector<double> mo ((size_t) m);
        for (auto& x : tape4)
            x = ov::Pair { 2.0 * u (rng), u (rng) };
        for (int i = 0; i < m; ++i)
        {
            mo[(size_t) i] = 0.5 + 0.25 * u (rng);
            const double at = row.from + 4.0 * row.drift * i + row.jump * u (rng);
            from[(size_t) i] = ov::Pair { at, at + 0.37 * row.drift * i };
            drift[(size_t) i] = ov::Pair { row.drift, -0.5 * row.drift };
        }
        const HeadRun plain = readWith (tape::readHeadsAnywhere, size, row.since, row.wp, tape4, mo, from, drift);
        const HeadRun fast = readWith (tape::readHeads, size, row.since, row.wp, tape4, mo, from, drift);
        EXPECT_EQ (0, std::memcmp (plain.z.data(), fast.z.data(), sizeof (ov::Pair) * plain.z.size()));
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (plain.lines[c], fast.lines[c]);
            EXPECT_EQ (plain.loudest[c], fast.loudest[c]);
        }
        // Something was read, and silence where the read reaches past what was written.
        double energy = 0.0;
        for (const auto& z : plain.z)
            energy += z[0] * z[0] + z[1] * z[1];
        EXPECT_GT (energy, 0.0);
        if (row.since < row.from)
            EXPECT_EQ (0.0, plain.z[0][0]);
    }
}
