#pragma once

#include "dsp/OvBiquadSection.h"

namespace tape
{

/** A first-order section run as y = c0 x + z; z = c1 x - c2 y. The default passes unchanged.
    V is double, or a vector of doubles running several tracks at once. */
struct First
{
    double c0 = 1.0, c1 = 0.0, c2 = 0.0;

    template <typename V>
    V run (V& z, V x) const noexcept
    {
        const V y = c0 * x + z;
        z = c1 * x - c2 * y;
        return y;
    }

    /** run over a stretch of values, with the state taken on from itself alone:
        z = (c1 - c2 c0) x - c2 z, one multiply-add from one state to the next instead of two
        (the last places differ from run's). */
    struct Fast
    {
        double c0, k, c2;

        template <typename V>
        V run (V& z, V x) const noexcept
        {
            const V y = c0 * x + z;
            const V held = c2 * z; // first, so that the subtraction fuses with it
            z = k * x - held;
            return y;
        }
    };

    Fast fast() const noexcept { return { c0, c1 - c2 * c0, c2 }; }
};

/** (1 + s/wz) / (1 + s/wp) by the bilinear transform with prewarping: flat below fz, rising to
    fp / fz above fp. */
First shelf1 (double fz, double fp, double fs) noexcept;

/** The exact inverse of a first-order section. */
First invert1 (const First& c) noexcept;

/** Unity at the bottom, 10^(dB/20) at the top, half of that in dB at fc. */
First tilt1 (double fc, double dB, double fs) noexcept;

/** A peak of dB at f (held to 5 Hz .. 0.45 fs) with quality q. */
ov::BiquadCoeffs peak2 (double f, double q, double dB, double fs) noexcept;

/** A second-order low cut at f. */
ov::BiquadCoeffs high2 (double f, double q, double fs) noexcept;

using ov::section;

} // namespace tape
