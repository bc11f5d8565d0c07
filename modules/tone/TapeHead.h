#pragma once

#include "TapeCurve.h"
#include "TapeFilters.h"
#include "TapeMachine.h"
#include "TapeMagnet.h"

namespace tape
{

/** The playback head shared by both tracks: bump, dip and low cut, the bias tilt and the
    63-tap filter of the gap, spacing and coating losses (which also makes up the tape's own
    slight droop). Rebuilt in parts when its knobs move. */
class Head
{
public:
    static constexpr int taps = 63;
    static constexpr int bumpPart = 1, lossPart = 2, tiltPart = 4, allParts = 7;

    /** Rebuilds the parts in `which` for HEAD BUMP, HF LOSS and BIAS (percent); fs is the base
        rate, the tape runs at eight times it below 70 kHz and at four times above. */
    void design (double bump, double high, double bias, int which, const MachineSettings& m, const Curve& curve,
                 double fs) noexcept;

    /** Back to nothing: flat, unity tilt, a plain pass-through for the losses. */
    void clear() noexcept;

    /** The response of the losses at f for HF LOSS as a fraction. */
    static double loss (double f, double trim, const MachineSettings& m) noexcept;

    ov::BiquadCoeffs peak, dip, cut;
    First tilt;
    double fir[taps] {};
    /** The taps from the centre out, in both lanes: folded[t] = fir[31 + t] = fir[31 - t]. */
    ov::Pair folded[taps / 2 + 1] {};
    double click[12] {};

private:
    /** The tape's response to a tiny step at bias A: how the bias cycle spreads it. */
    void clickFor (double A, const MachineSettings& m, const Curve& curve) noexcept;
    double droop (double f, double fsT) const noexcept;
    void fold() noexcept;

    Magnet scratch;
};

/** How much BIAS (percent) tilts the top, in dB: under-biased is brighter, over-biased duller. */
double biasTilt (double bias) noexcept;

} // namespace tape
