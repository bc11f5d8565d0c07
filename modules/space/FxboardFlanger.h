#pragma once

#include "FxboardShared.h"

#include <vector>

namespace fxboard
{

/** A very short moving delay against the sound itself, its damped feedback making the comb ring. */
class Flanger
{
public:
    void start (double fs);
    void clear() noexcept;
    void run (const Block& b, double rateT, double* l, double* r) noexcept;
    double clean() noexcept;

    double fade = 0.0, ph = 0.0, dL = 100.0, dR = 100.0;

private:
    bool primed = false;
    int size = 256, mask = 255, w = 0;
    std::vector<float> bl, br;
    double rate = 0.25, man = 2.0, dep = 0.0, fb = 0.0, dry = 1.0, wet = 0.0;
    double lpL = 0.0, lpR = 0.0, damp = 0.0;
};

} // namespace fxboard
