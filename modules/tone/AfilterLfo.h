#pragma once

#include <cstdint>

namespace afilter
{

constexpr uint32_t cycleMask = 0xFFFFF;

/** A repeatable level in [-1, 1) for cycle number n. */
double cycleHash (uint32_t n) noexcept;

/** The LFO's value (-1 .. 1) for shape index 0..6 at phase ph of cycle n; w is the width of the
    edges of the saws, the square and S&H. */
double lfoValue (int shape, double ph, uint32_t n, double w) noexcept;

/** A phase moved on by off (0 .. 1) with its cycle, wrapped into [0, 1). */
struct PhasePoint
{
    double ph = 0.0;
    uint32_t n = 0;
};

inline PhasePoint shifted (double ph, uint32_t n, double off) noexcept
{
    double p = ph + off;
    if (p >= 1.0)
        return { p - 1.0, (n + 1) & cycleMask };
    return { p, n };
}

} // namespace afilter
