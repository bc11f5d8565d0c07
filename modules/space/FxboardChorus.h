#pragma once

#include "FxboardShared.h"

#include <vector>

namespace fxboard
{

/** Up to three late copies a side drifting in pitch on one LFO, the left and right phases
    opposite, through a gentle low-pass (TONE). */
class Chorus
{
public:
    void start (double fs);
    void clear() noexcept;
    void run (const Block& b, double rateT, double* l, double* r) noexcept;
    double clean() noexcept;

    double fade = 0.0, ph = 0.0, swing = 0.0;

private:
    bool primed = false;
    int size = 256, mask = 255, w = 0;
    std::vector<float> bl, br;
    double rate = 0.6;
    double off[6] {}, cen[6] {}, g[3] {}, d[6] {}, dn[6] {};
    double a = 1.0, zl = 0.0, zr = 0.0, dry = 1.0, wet = 0.0;
};

} // namespace fxboard
