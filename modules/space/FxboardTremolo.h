#pragma once

#include "FxboardShared.h"

namespace fxboard
{

/** One wave, sine to square, moving the level: both sides together (Amp), side to side at
    constant power (Pan), or the bands below and above 800 Hz against each other (Harmonic). */
class Tremolo
{
public:
    void start (double fs);
    void clear() noexcept;
    void run (const Block& b, double rateT, double* l, double* r) noexcept;
    double clean() noexcept;

    double fade = 0.0, ph = 0.0, us = 0.0, llo = 1.0, rlo = 1.0;

private:
    bool primed = false;
    double rate = 5.0, dep = 0.0, shp = 0.0, wA = 1.0, wP = 0.0, wH = 0.0;
    double lhi = 1.0, rhi = 1.0, zl = 0.0, zr = 0.0, a = 0.0;
};

} // namespace fxboard
