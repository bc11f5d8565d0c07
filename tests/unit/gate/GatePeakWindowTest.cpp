// The detector's peak window gives a plain queue's values: the largest of the last W + 1 levels,
// for the gate's short and long windows, chunks of every size, runs of equal values and a fresh start.

#include "dynamics/GateChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>
#include <random>
#include <vector>

namespace
{

/** Levels as a key gives them: decaying noise hits, held stretches of one value, and silence. */
std::vector<double> levels (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const int phase = i % 3000;
        if (phase < 400)
            x[(size_t) i] = 0.0;
        else if (phase < 700)
            x[(size_t) i] = 0.25;
        else
            x[(size_t) i] = std::abs (u (rng) - 0.5) * std::exp (-(double) (phase - 700) / 500.0);
    }
    return x;
}

/** The largest of the last W + 1 values pushed: a queue of values that only falls from head to
    tail, each with the time it arrived. */
class PeakQueue
{
public:
    double push (double x, int W)
    {
        while (! q.empty() && q.back().first <= x)
            q.pop_back();
        q.emplace_back (x, t);
        if (q.front().second < t - W)
            q.pop_front();
        ++t;
        return q.front().first;
    }

    void clear()
    {
        q.clear();
        t = 0;
    }

private:
    std::deque<std::pair<double, long>> q;
    long t = 0;
};

} // namespace

TEST (GatePeakWindow, BlocksGiveTheQueuesValues)
{
    const int n = 20000, half = n / 2;
    const int chunks[] = { 1, 7, 64, 128, 333 };
    for (const int W : { 1, 2, 5, 239, 240, 4094 })
    {
        const auto x = levels (n, (unsigned) W);
        PeakQueue queue;
        gate::Channel c; // its window as the detector keeps it
        auto& blocks = c.env;
        blocks.restart (W + 1);
        std::vector<double> out ((size_t) n);
        int k = 0;
        for (int at = 0; at < n;)
        {
            if (at == half)
                blocks.restart (W + 1); // a fresh start halfway
            const int len = std::min (chunks[k++ % 5], (at < half ? half : n) - at);
            blocks.pushAll (x.data() + at, out.data() + at, len);
            at += len;
        }
        size_t differing = 0;
        double largest = 0.0;
        for (int i = 0; i < n; ++i)
        {
            if (i == half)
                queue.clear();
            const double want = queue.push (x[(size_t) i], W);
            differing += out[(size_t) i] != want ? 1u : 0u;
            largest = std::max (largest, want);
        }
        EXPECT_EQ (differing, 0u) << "W " << W;
        EXPECT_GT (largest, 0.2);
    }
}
