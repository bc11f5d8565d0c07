#pragma once

#include "FxboardStep.h"

namespace fxboard
{

/** The glided feedback and equal-power dry and wet of an effect with a loop (the phaser and the
    flanger): each block they glide towards their targets and step linearly across it. */
class LoopMix
{
public:
    /** The three values: at the end of a block, or a fraction of the way across it. */
    struct Values
    {
        double fb, dry, wet;
    };

    void primeTo (double fbT, DryWet t) noexcept { now = { fbT, t.dry, t.wet }; }
    /** Where this block's glides end. */
    Values next (double fbT, DryWet t, double kc) const noexcept
    {
        return { glide (now.fb, fbT, kc, 1e-5), glide (now.dry, t.dry, kc, 1e-5), glide (now.wet, t.wet, kc, 1e-5) };
    }
    /** A fraction t of the way from the block's start to its end. */
    Values at (const Values& end, double t) const noexcept
    {
        return { ramp (now.fb, end.fb, t), ramp (now.dry, end.dry, t), ramp (now.wet, end.wet, t) };
    }
    void take (const Values& end) noexcept { now = end; }
    bool still (double fbT, DryWet t) const noexcept { return now.fb == fbT && now.dry == t.dry && now.wet == t.wet; }

    Values now { 0.0, 1.0, 0.0 };
};

} // namespace fxboard
