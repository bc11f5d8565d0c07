#pragma once

#include "dsp/OvBiquadCoeffs.h"

namespace deess
{

/** A value of both channels side by side: left in lane 0, right in lane 1. */
typedef double Pair __attribute__ ((vector_size (16)));

/** A section's coefficients in both lanes, ready for a loop that runs them every sample. */
struct PairCoeffs
{
    Pair b0, b1, b2, a1, a2;

    static PairCoeffs of (const ov::BiquadCoeffs& c) noexcept
    {
        return { Pair {} + c.b0, Pair {} + c.b1, Pair {} + c.b2, Pair {} + c.a1, Pair {} + c.a2 };
    }
};

/** One second-order section's memory in direct form I, for both channels at once. */
struct Section
{
    Pair x1 {}, x2 {}, y1 {}, y2 {};

    /** C is ov::BiquadCoeffs or PairCoeffs: the same products lane by lane. */
    template <typename C>
    Pair run (const C& c, Pair x) noexcept
    {
        const Pair y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void clear() noexcept { x1 = x2 = y1 = y2 = Pair {}; }

    /** Memories that are not finite or within +-1e-20 become 0. */
    void scrub() noexcept;
};

/** The filters of one frequency and width: the detector's band (two high-pass sections below it,
    one low-pass above, and the factor that makes the band's middle read 0 dB), the Linkwitz-Riley
    crossover at the band's lower edge (each section run twice) and the bell around the frequency. */
struct Design
{
    ov::BiquadCoeffs h1, h2, lp;
    double norm = 1.0;
    ov::BiquadCoeffs lo, hi;
    ov::BiquadCoeffs bp;

    /** The design for frequency f (Hz) and width w (octaves) at sample rate fs. */
    static Design make (double f, double w, double fs);

    /** The blend a + (b - a) * t of every coefficient and the factor. */
    static Design between (const Design& a, const Design& b, double t) noexcept;

    /** The band's lower edge f 2^(-w/2) and upper edge f 2^(w/2), held to 20 kHz. */
    static double lowerEdge (double f, double w);
    static double upperEdge (double f, double w);
    /** The bell's Q for w octaves: sqrt(2^w) / (2^w - 1). */
    static double bellQ (double w);
};

/** A design's sections and factor in both lanes. */
struct DesignLanes
{
    PairCoeffs h1, h2, lp, lo, hi, bp;
    Pair norm;

    static DesignLanes of (const Design& d) noexcept
    {
        return { PairCoeffs::of (d.h1), PairCoeffs::of (d.h2), PairCoeffs::of (d.lp), PairCoeffs::of (d.lo),
                 PairCoeffs::of (d.hi), PairCoeffs::of (d.bp), Pair {} + d.norm };
    }
};

} // namespace deess
