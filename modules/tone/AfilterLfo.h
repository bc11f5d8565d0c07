#pragma once

#include "dsp/OvTurns.h"

#include <cmath>
#include <cstdint>

namespace afilter
{

constexpr uint32_t cycleMask = 0xFFFFF;

/** A repeatable level in [-1, 1) for cycle number n. */
double cycleHash (uint32_t n) noexcept;

/** The LFO's value (-1 .. 1) for shape index 0..6 at phase ph of cycle n; w is the width of the
    edges of the saws, the square and S&H. */
inline double lfoValue (int shape, double ph, uint32_t n, double w) noexcept
{
    switch (shape)
    {
        case 0:
            return ov::sinOfTurns (ph);
        case 1:
        {
            double f = ph + 0.25;
            f -= std::floor (f);
            return 1.0 - 4.0 * std::abs (f - 0.5);
        }
        case 2:
            return ph < 1.0 - w ? -1.0 + 2.0 * ph / (1.0 - w) : 1.0 - 2.0 * (ph - (1.0 - w)) / w;
        case 3:
            return ph < 1.0 - w ? 1.0 - 2.0 * ph / (1.0 - w) : -1.0 + 2.0 * (ph - (1.0 - w)) / w;
        case 4:
            if (ph < w)
                return -1.0 + 2.0 * ph / w;
            if (ph < 0.5)
                return 1.0;
            if (ph < 0.5 + w)
                return 1.0 - 2.0 * (ph - 0.5) / w;
            return -1.0;
        case 5:
        {
            const double b = cycleHash (n);
            if (ph < w)
            {
                const double a = cycleHash ((n - 1) & cycleMask);
                return a + (b - a) * ph / w;
            }
            return b;
        }
        default:
        {
            const double a = cycleHash (n), b = cycleHash ((n + 1) & cycleMask);
            return a + (b - a) * ph * ph * (3.0 - 2.0 * ph);
        }
    }
}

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
