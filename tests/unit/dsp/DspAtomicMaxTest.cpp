#include "dsp/OvAtomicMax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

TEST (AtomicMax, RaisesOnlyToLargerNumbers)
{
    std::atomic<float> m { 0.5f };
    ov::raiseAtomicMax (m, 0.25f);
    EXPECT_EQ (m.load(), 0.5f);
    ov::raiseAtomicMax (m, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (m.load(), 0.5f);
    ov::raiseAtomicMax (m, 0.75f);
    EXPECT_EQ (m.load(), 0.75f);
}

// Two writers raise interleaved rising values, alone or while a reader takes the maximum away
// again and again: the largest value is seen, by a read or in what is left at the end, and is
// never replaced by a smaller one that a writer compared against an older reading.
TEST (AtomicMax, NoPeakIsLostBetweenWritersAndAReader)
{
    constexpr int perWriter = 200000;
    for (int round = 0; round < 4; ++round)
    {
        std::atomic<float> meter { 0.0f };
        std::atomic<int> running { 2 };
        auto writer = [&] (int parity) {
            for (int k = 0; k < perWriter; ++k)
                ov::raiseAtomicMax (meter, (float) (2 * k + parity + 1));
            running.fetch_sub (1);
        };
        std::thread a (writer, 0), b (writer, 1);

        float largestRead = 0.0f;
        if (round % 2 == 1)
            while (running.load() > 0)
                largestRead = std::max (largestRead, meter.exchange (0.0f));
        a.join();
        b.join();

        const float largest = (float) (2 * perWriter);
        EXPECT_EQ (std::max (largestRead, meter.load()), largest) << "round " << round;
    }
}
