#pragma once

#include "TapeCurve.h"
#include "TapeMachine.h"

namespace tape
{

/** The tape's own numbers on one track: Jiles-Atherton magnetisation driven by the sound and a
    real bias field. */
struct Magnet
{
    double Mi = 0.0, M = 0.0, H = 0.0; ///< irreversible magnetisation, magnetisation, field
    double invK = 1.0;
    double last = 0.0;                 ///< the last input
    double e1 = 0.0, e2 = 0.0;         ///< the last two ends of the bias cycle
    double A = 0.0;                    ///< bias amplitude
    double k = 1.0, c = 0.0, alpha = 0.0, tail = 0.0;
    double in = 0.0, out = 0.0;
};

/** The end of a tape step, for one track (double) or both side by side (Pair): the output, one
    sample late, from the two ends of the bias cycle; md is where the down move left M. */
template <typename Tape, typename Value>
inline __attribute__ ((always_inline)) Value endStep (Tape& t, Value md, Value x) noexcept
{
    const Value y = 0.5 * t.e1 + 0.25 * (t.e2 + md);
    t.e1 = t.M;
    t.e2 = md;
    t.last = x;
    t.out = y;
    return y;
}

/** One sample at the tape's rate: integrated along the field, so it cannot overshoot whatever
    the size of the move. The output is one sample late. */
double tapeStep (Magnet& t, const Curve& curve, double x) noexcept;

/** Takes the machine's pinning, free share, coupling and curve tail. */
void setTape (Magnet& t, const MachineSettings& m) noexcept;

/** Blank tape; with a curve and a bias, 48 silent steps so the bias is swung in. */
void clearTape (Magnet& t, const Curve* curve) noexcept;

} // namespace tape
