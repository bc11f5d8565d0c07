#pragma once

#include "dsp/OvWindowMax.h"

#include <vector>

namespace gate
{

/** One channel's sound delay, key detector, key filter memories and gain decision. */
struct Channel
{
    /** The longest detector window, in samples. */
    static constexpr int peakMost = 4096;

    Channel() { env.allocate (peakMost); }

    std::vector<float> dl;     ///< the sound, delayed by the look-ahead (8192 samples)
    ov::WindowMax env;         ///< the key's 5 ms peak over the detector's window W + 1
    double h1[2] {}, h2[2] {}; ///< the two key high-pass sections
    double l1[2] {}, l2[2] {}; ///< the two key low-pass sections
    double g = 1.0;            ///< the decided gain, 0..1
    double red = 0.0;          ///< the expander's held reduction in dB
    double smooth1 = 1.0, smooth2 = 1.0;
    bool smoothing = false;    ///< the smoother has not caught up with g yet
    int on = 0;                ///< open (Gate, Duck) or barely reducing (Expander)
    int hold = 0;              ///< hold countdown in samples
};

} // namespace gate
