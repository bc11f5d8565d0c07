#pragma once

#include "dsp/OvHalfbandPair.h"

namespace tape
{

/** A machine's anhysteretic curve: a blend of Langevin's function (scaled to slope 1 at the
    centre) and tanh, tabulated over 0..16, with the small-signal gain of its aligned tape. */
struct Curve
{
    static constexpr int size = 4098;
    double table[size] {};
    double tail = 0.0; ///< (1 - q) / 3: beyond the table the curve is 1 - tail / v
    double g0 = 1.0;   ///< the aligned tape's output per unit of a very quiet input

    /** The same curve over -16..16 for loops that read it without taking the sign apart:
        entry j, at v = (j - centre) / 256, holds (the curve there, the step to entry j + 1). */
    static constexpr int centre = 4096;
    ov::Pair spread[2 * centre] {};

    /** The curve at v (odd in v). */
    double value (double v) const noexcept
    {
        const bool neg = v < 0.0;
        const double a = neg ? -v : v;
        double y;
        if (a >= 15.99)
            y = 1.0 - tail / a;
        else
        {
            const double x = a * 256.0;
            const int j = (int) x;
            const double f = x - (double) j;
            y = table[j] + (table[j + 1] - table[j]) * f;
        }
        return neg ? -y : y;
    }
};

/** The shared curve of machine 0..3, made once on first use (thread-safe) and kept. */
const Curve& curveOf (int machine);

} // namespace tape
