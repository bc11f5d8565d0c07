#pragma once

#include "FxboardShared.h"

namespace fxboard
{

/** Twelve first-order all-pass stages with one corner swept around CENTRE; the outputs after 4,
    6, 8 and 12 stages are blended by weights, so the stage count changes without a click. */
class Phaser
{
public:
    void start();
    void clear() noexcept;
    void run (const Block& b, double rateT, double* l, double* r) noexcept;
    double clean() noexcept;

    double fade = 0.0, ph = 0.0, fcL = 700.0, fcR = 700.0;

private:
    bool primed = false;
    double zl[12] {}, zr[12] {};
    double wt[4] {};
    double rate = 0.5, cen = 700.0, dep = 0.0, fb = 0.0, dry = 1.0, wet = 0.0;
    double aL = 0.0, aR = 0.0, lastL = 0.0, lastR = 0.0;
};

} // namespace fxboard
