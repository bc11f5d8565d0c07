#pragma once

#include "OvBiquadCoeffs.h"

namespace ov
{

/** The EQ's section designs: eight response types over a wider frequency range than biquad(). */
class Biquad
{
public:
    enum Type : int
    {
        lowPass = 0,
        highPass = 1,
        bandPass = 2,
        notch = 3,
        allPass = 4,
        peak = 5,
        lowShelf = 6,
        highShelf = 7 // any value above this is a peak
    };

    /** The frequency is taken as 1 Hz below 1 Hz and held to 0.495 x sampleRate. For the cuts
        (low-pass, high-pass) q is in decibels, 20 log10(Q), so 20 log10(1/sqrt 2) is Butterworth;
        the shelves have a fixed slope of 1 and ignore q; the others use q as it is (floor 1e-4).
        Note the order: the sample rate comes before q (biquad() has it the other way). */
    static BiquadCoeffs design (int type, double frequency, double sampleRate, double q, double gainDb = 0.0);
};

} // namespace ov
