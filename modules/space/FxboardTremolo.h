#pragma once

#include "FxboardShared.h"
#include "FxboardStep.h"

namespace fxboard
{

/** One wave, sine to square, moving the level: both sides together (Amp), side to side at
    constant power (Pan), or the bands below and above 800 Hz against each other (Harmonic). */
class Tremolo : public Swept
{
public:
    void start (double fs);
    void clear() noexcept;
    void run (const Block& b, double rateT, double* l, double* r) noexcept;
    double clean() noexcept;
    /** Where silence leaves it: nothing in the crossover, nothing gliding but the rate. */
    bool resting (const Block& b) const noexcept;
    /** A block of silence asleep: the LFO and the smoothed wave move on; on the last block, the
        band gains follow them. */
    void slept (const Block& b, double rateT, bool last) noexcept;

    double us = 0.0, llo = 1.0, rlo = 1.0;

private:
    /** The four band gains at the end of a block. */
    struct Gains
    {
        double llo, lhi, rlo, rhi;
    };
    /** The smoothed wave value one block on, into us. */
    double moveWave (const Block& b) noexcept;
    Gains gainsFor (double u) const noexcept;

    double rate = 5.0, dep = 0.0, shp = 0.0, wA = 1.0, wP = 0.0, wH = 0.0;
    double lhi = 1.0, rhi = 1.0, zl = 0.0, zr = 0.0, a = 0.0;
};

} // namespace fxboard
