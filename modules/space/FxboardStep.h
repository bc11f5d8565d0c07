#pragma once

#include "FxboardShared.h"

namespace fxboard
{

/** A value stepped linearly across a block: from a at its start to b at t = 1. */
inline double ramp (double a, double b, double t) noexcept { return a + (b - a) * t; }

/** Dry and wet gains of the equal-power mix for a MIX of percent. */
struct DryWet
{
    double dry, wet;
};

inline DryWet equalPower (double percent) noexcept
{
    const double a = percent / 100.0 * pi / 2.0;
    return { std::cos (a), std::sin (a) };
}

/** An effect's rate glided one block towards rateT and its LFO phase moved on by the block. */
inline void stepLfo (double& rate, double& ph, double rateT, const Block& b) noexcept
{
    rate = glide (rate, rateT, b.kc, 1e-6);
    ph = frac (ph + b.m * rate / b.fs);
}

/** The switching rule's first steps for a block: false when the effect is off and faded out (it
    is skipped); otherwise, when it comes in from nothing, `arrive` clears what it starts without
    and it is un-primed, and the fade steps, s0 and s1 its gains before and after. */
template <typename Arrive>
inline bool enter (double& fade, bool& primed, bool on, double fstep, double& s0, double& s1, Arrive&& arrive) noexcept
{
    if (! on && fade == 0.0)
        return false;
    if (fade == 0.0)
    {
        arrive();
        primed = false;
    }
    stepFade (fade, on, fstep, s0, s1);
    return true;
}

/** A switched effect back out of circuit: faded out, un-primed, its LFO at the start of a cycle. */
inline void backToRest (double& fade, bool& primed, double& ph) noexcept
{
    fade = 0.0;
    primed = false;
    ph = 0.0;
}

/** Whether a switched effect is where silence leaves it: off and faded out, or on, faded in and
    primed with `still` (its own values at rest) true. */
inline bool switchedAtRest (double fade, bool primed, bool on, bool still) noexcept
{
    return on ? fade == 1.0 && primed && still : fade == 0.0;
}

} // namespace fxboard
