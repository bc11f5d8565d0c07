#pragma once

#include "FxboardShared.h"

namespace fxboard
{

/** A value stepped linearly across a block: from a at its start to b at t = 1. */
inline double ramp (double a, double b, double t) noexcept { return a + (b - a) * t; }

/** A value for each side (left, right). */
struct Sides
{
    double l = 0.0, r = 0.0;
};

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

/** What every switched effect of the board keeps the same way: its switching fade and whether it
    has been primed since it came in, with the switching rule's steps on them. */
class Switched
{
public:
    double fade = 0.0;

protected:
    /** The switching rule's first steps for a block: false when the effect is off and faded out
        (it is skipped); otherwise, when it comes in from nothing, `arrive` clears what it starts
        without and it is un-primed, and the fade steps, s0 and s1 its gains before and after. */
    template <typename Arrive>
    bool enter (bool on, double fstep, double& s0, double& s1, Arrive&& arrive) noexcept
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

    /** On the first block since it came in, `take` sets what the effect starts from (in most,
        the block's end values taken as its start), and the effect is primed. */
    template <typename Take>
    void primeWith (Take&& take) noexcept
    {
        if (! primed)
        {
            take();
            primed = true;
        }
    }

    /** Out of circuit: faded out and un-primed. */
    void rest() noexcept
    {
        fade = 0.0;
        primed = false;
    }

    /** Whether it is where silence leaves it: off and faded out, or on, faded in and primed with
        `still` (its own values at rest) true. */
    bool atRest (bool on, bool still) const noexcept { return on ? fade == 1.0 && primed && still : fade == 0.0; }

    bool primed = false;
};

/** A switched effect moved by an LFO: the LFO's phase besides. */
class Swept : public Switched
{
public:
    double ph = 0.0;

protected:
    /** Back out of circuit, its LFO at the start of a cycle. */
    void backToRest() noexcept
    {
        rest();
        ph = 0.0;
    }

    /** The start of a block of silence asleep: false when faded out (nothing moves); otherwise
        the rate glides and the LFO moves on, as in a block that runs. */
    bool driftLfo (double& rate, double rateT, const Block& b) noexcept
    {
        if (fade == 0.0)
            return false;
        stepLfo (rate, ph, rateT, b);
        return true;
    }
};

} // namespace fxboard
