#pragma once

#include "FxboardLine.h"
#include "FxboardStep.h"

#include <vector>

namespace fxboard
{

/** A rotating horn and drum heard by two microphones: the mono sum, driven, on one line, read
    twice a side with the Doppler delay and level of each rotor; the rotors follow the speed
    switch with their own inertia. */
class Rotary : public Switched
{
public:
    void start (double fs);
    void clear() noexcept;
    /** Stops the rotors (after a fault). */
    void halt() noexcept { hA = dA = hS = dS = 0.0; }
    void run (const Block& b, double* l, double* r) noexcept;
    double clean() noexcept;
    /** Where silence leaves it: nothing in the line or the filters, nothing gliding but the
        rotors' speeds. */
    bool resting (const Block& b) const noexcept;
    /** A block of silence asleep: the rotors turn on; on the last block, the microphones'
        delays, levels and tone follow them. */
    void slept (const Block& b, bool last) noexcept;

    double hA = 0.0, dA = 0.0, hS = 0.0, dS = 0.0;

private:
    /** The speeds one block on towards the speed switch's, and the angles turned by them. */
    void turn (const Block& b) noexcept;
    /** The microphones' delays, levels and horn tone for the rotors' angles now. */
    void readersAt (const Block& b, double* delays, double* levels, double* tones) const noexcept;

    int size = 256, mask = 255, w = 0;
    std::vector<float> bm;
    LineQuiet quiet;
    double dist = 40.0, kd = 1.0, gh = 1.0, gd = 1.0;
    double dl[4] {}, gn[4] {}, at[2] {};
    ov::BiquadCoeffs hpC, lpC;
    double hpL[2] {}, hpR[2] {}, lpL[2] {}, lpR[2] {};
    double tL = 0.0, tR = 0.0;
};

} // namespace fxboard
