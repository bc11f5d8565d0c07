#pragma once

#include "FxboardLine.h"
#include "FxboardStep.h"

namespace fxboard
{

/** Up to three late copies a side drifting in pitch on one LFO, the left and right phases
    opposite, through a gentle low-pass (TONE). */
class Chorus : public Swept
{
public:
    void start (double fs);
    void clear() noexcept;
    void run (const Block& b, double rateT, double* l, double* r) noexcept;
    double clean() noexcept;
    /** Where silence leaves it: nothing in the line or the tone filter, the voices in place. */
    bool resting (const Block& b) const noexcept;
    /** A block of silence asleep: the LFO and the swing move on; on the last block, the taps
        follow them. */
    void slept (const Block& b, double rateT, bool last) noexcept;

    double swing = 0.0;

private:
    /** The rate, swing and phase one block on. */
    void moveLfo (const Block& b, double rateT) noexcept;
    /** The tap delays wanted at the end of this block, into dn. */
    void tapsAt() noexcept;

    StereoLine line;
    double rate = 0.6;
    double off[6] {}, cen[6] {}, g[3] {}, d[6] {}, dn[6] {};
    double a = 1.0, zl = 0.0, zr = 0.0, dry = 1.0, wet = 0.0;
};

} // namespace fxboard
