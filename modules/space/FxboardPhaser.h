#pragma once

#include "FxboardLoopMix.h"
#include "FxboardStep.h"

namespace fxboard
{

/** Twelve first-order all-pass stages with one corner swept around CENTRE; the outputs after 4,
    6, 8 and 12 stages are blended by weights, so the stage count changes without a click. */
class Phaser : public Swept
{
public:
    void start();
    void clear() noexcept;
    void run (const Block& b, double rateT, double* l, double* r) noexcept;
    double clean() noexcept;
    /** Where silence leaves it: nothing in the chain, nothing gliding but the rate. */
    bool resting (const Block& b) const noexcept;
    /** A block of silence asleep: the LFO moves on; on the last block, the corners follow it. */
    void slept (const Block& b, double rateT, bool last) noexcept;

    double fcL = 700.0, fcR = 700.0;

private:
    /** The corners from the glided values and the phase, into fcL and fcR, and their all-pass
        coefficients. */
    Sides cornersAt (const Block& b) noexcept;

    double zl[12] {}, zr[12] {};
    double wt[4] {};
    double rate = 0.5, cen = 700.0, dep = 0.0;
    LoopMix mix;
    Sides a; ///< the all-pass coefficients where the last block ended
    double lastL = 0.0, lastR = 0.0;
};

} // namespace fxboard
