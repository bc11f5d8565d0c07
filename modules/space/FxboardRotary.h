#pragma once

#include "FxboardShared.h"

#include <vector>

namespace fxboard
{

/** A rotating horn and drum heard by two microphones: the mono sum, driven, on one line, read
    twice a side with the Doppler delay and level of each rotor; the rotors follow the speed
    switch with their own inertia. */
class Rotary
{
public:
    void start (double fs);
    void clear() noexcept;
    /** Stops the rotors (after a fault). */
    void halt() noexcept { hA = dA = hS = dS = 0.0; }
    void run (const Block& b, double* l, double* r) noexcept;
    double clean() noexcept;

    double fade = 0.0, hA = 0.0, dA = 0.0, hS = 0.0, dS = 0.0;

private:
    bool primed = false;
    int size = 256, mask = 255, w = 0;
    std::vector<float> bm;
    double dist = 40.0, kd = 1.0, gh = 1.0, gd = 1.0;
    double dl[4] {}, gn[4] {}, at[2] {};
    ov::BiquadCoeffs hpC, lpC;
    double hpL[2] {}, hpR[2] {}, lpL[2] {}, lpR[2] {};
    double tL = 0.0, tR = 0.0;
};

} // namespace fxboard
