#pragma once

namespace ov
{

/** One second-order section, normalised so that a0 = 1. A filter runs it as
    y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2] (or any equivalent structure). */
struct BiquadCoeffs
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    /** The magnitude of the section's response at frequency f (Hz) for sample rate fs. */
    static double magnitude (const BiquadCoeffs& c, double f, double fs);
};

/** Response types of biquad(); any value other than the first three is the high shelf. */
enum BiquadType : int
{
    biquadLowPass = 0,
    biquadHighPass = 1,
    biquadBandPass = 2,
    biquadHighShelf = 3
};

/** The frame engines' general-purpose design. The frequency is held to 5 Hz .. 0.45 x sampleRate,
    q is floored at 0.05; gainDb is used by the high shelf only, whose slope comes from q.
    Note the order: q comes before the sample rate (ov::Biquad::design has it the other way). */
BiquadCoeffs biquad (int type, double frequency, double q, double sampleRate, double gainDb = 0.0);

} // namespace ov
