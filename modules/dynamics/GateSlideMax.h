#pragma once

#include "dsp/OvWindowMax.h"

#include <cstddef>
#include <vector>

namespace gate
{

/** The largest of the last W + 1 values pushed, in constant time per sample: a queue of values
    that only falls from head to tail, each with the time it arrived. Instant on the way up,
    steady over the low notes of a wave. */
class SlideMax
{
public:
    static constexpr int size = 4096;
    static constexpr int mask = size - 1;

    SlideMax();

    /** Forgets every value (the arrays keep their memory). */
    void clear() noexcept;

    /** Adds x and returns the largest of the values of the last W + 1 pushes (W up to size - 2). */
    double push (double x, int W) noexcept
    {
        while (cnt > 0 && v[(size_t) ((tail - 1) & mask)] <= x)
        {
            tail = (tail - 1) & mask;
            --cnt;
        }
        v[(size_t) tail] = x;
        at[(size_t) tail] = t;
        tail = (tail + 1) & mask;
        ++cnt;
        if (at[(size_t) head] < t - W)
        {
            head = (head + 1) & mask;
            --cnt;
        }
        t += 1.0;
        return v[(size_t) head];
    }

    /** For each of x[0..n) (levels, never below 0), the same value as push (x[i], W) would
        return, from a window of W + 1 values kept in blocks instead of the queue. Between two
        clear() calls, use either this or push(), with one W. */
    void pushAll (const double* x, double* out, int n, int W) noexcept;

private:
    // The queue of push().
    std::vector<double> v, at;
    int head = 0, tail = 0, cnt = 0;
    double t = 0.0;

    // The window of pushAll(), set to W + 1 values by its first call after a clear().
    ov::WindowMax window;
    bool windowSet = false;
};

} // namespace gate
