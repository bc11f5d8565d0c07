#pragma once

#include "FxboardLine.h"
#include "FxboardLoopMix.h"
#include "FxboardStep.h"

namespace fxboard
{

/** A very short moving delay against the sound itself, its damped feedback making the comb ring. */
class Flanger : public Swept
{
public:
    void start (double fs);
    void clear() noexcept;
    void run (const Block& b, double rateT, double* l, double* r) noexcept;
    double clean() noexcept;
    /** Where silence leaves it: nothing in the line or the loop, nothing gliding but the rate. */
    bool resting (const Block& b) const noexcept;
    /** A block of silence asleep: the LFO moves on; on the last block, the delays follow it. */
    void slept (const Block& b, double rateT, bool last) noexcept;

    Sides d { 100.0, 100.0 }; ///< the delays in samples where the last block ended

private:
    /** The delays at the end of this block, from the glided values and the phase. */
    Sides delaysAt (const Block& b) const noexcept;

    StereoLine line;
    double rate = 0.25, man = 2.0, dep = 0.0;
    LoopMix mix;
    double lpL = 0.0, lpR = 0.0, damp = 0.0;
};

} // namespace fxboard
