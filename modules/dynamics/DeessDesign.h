#pragma once

#include "dsp/OvBiquadCoeffs.h"

namespace deess
{

/** A value of both channels side by side: left in lane 0, right in lane 1. */
typedef double Pair __attribute__ ((vector_size (16)));

/** Two values of both channels side by side: a Pair in lanes 0 and 1, another in lanes 2 and 3. */
typedef double Quad __attribute__ ((vector_size (32)));

// Quads never cross a call here: every function that takes one is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

inline __attribute__ ((always_inline)) Quad join (Pair a, Pair b) noexcept
{
    return Quad { a[0], a[1], b[0], b[1] };
}

inline __attribute__ ((always_inline)) Pair firstOf (Quad q) noexcept
{
    return Pair { q[0], q[1] };
}

inline __attribute__ ((always_inline)) Pair secondOf (Quad q) noexcept
{
    return Pair { q[2], q[3] };
}

/** Two sections' coefficients, the first's in lanes 0 and 1, the second's in lanes 2 and 3. */
struct QuadCoeffs
{
    Quad b0, b1, b2, a1, a2;

    static QuadCoeffs of (const ov::BiquadCoeffs& a, const ov::BiquadCoeffs& b) noexcept
    {
        return { Quad { a.b0, a.b0, b.b0, b.b0 }, Quad { a.b1, a.b1, b.b1, b.b1 }, Quad { a.b2, a.b2, b.b2, b.b2 },
                 Quad { a.a1, a.a1, b.a1, b.a1 }, Quad { a.a2, a.a2, b.a2, b.a2 } };
    }
};

#pragma GCC diagnostic pop

/** A section's coefficients in both lanes, ready for a loop that runs them every sample. */
struct PairCoeffs
{
    Pair b0, b1, b2, a1, a2;

    static PairCoeffs of (const ov::BiquadCoeffs& c) noexcept
    {
        return { Pair {} + c.b0, Pair {} + c.b1, Pair {} + c.b2, Pair {} + c.a1, Pair {} + c.a2 };
    }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

/** A second-order section's memory in direct form I, in lanes of V (a Pair, or a Quad of two
    sections side by side). */
template <typename V>
struct SectionMemory
{
    V x1 {}, x2 {}, y1 {}, y2 {};

    /** C is ov::BiquadCoeffs or coefficients in lanes of V: the same products lane by lane. */
    template <typename C>
    inline __attribute__ ((always_inline)) V run (const C& c, V x) noexcept
    {
        const V y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

/** One second-order section's memory, for both channels at once. */
struct Section : SectionMemory<Pair>
{
    void clear() noexcept { x1 = x2 = y1 = y2 = Pair {}; }

    /** Memories that are not finite or within +-1e-20 become 0. */
    void scrub() noexcept;
};

/** Two sections' memories side by side (as QuadCoeffs), for both channels: Section::run on each
    half at once, giving the same values. */
struct SectionPair : SectionMemory<Quad>
{
    static SectionPair of (const Section& a, const Section& b) noexcept
    {
        return { { join (a.x1, b.x1), join (a.x2, b.x2), join (a.y1, b.y1), join (a.y2, b.y2) } };
    }

    void into (Section& a, Section& b) const noexcept
    {
        a.x1 = firstOf (x1);
        a.x2 = firstOf (x2);
        a.y1 = firstOf (y1);
        a.y2 = firstOf (y2);
        b.x1 = secondOf (x1);
        b.x2 = secondOf (x2);
        b.y1 = secondOf (y1);
        b.y2 = secondOf (y2);
    }
};

#pragma GCC diagnostic pop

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

/** A design's sections and factor in both lanes, the sections that take one input side by side:
    the detector's first high-pass (on the input) beside the bell (on the delayed sound), and the
    crossover's low side beside its high side. */
struct DesignLanes
{
    QuadCoeffs h1bp, lohi;
    PairCoeffs h2, lp;
    Pair norm;

    static DesignLanes of (const Design& d) noexcept
    {
        return { QuadCoeffs::of (d.h1, d.bp), QuadCoeffs::of (d.lo, d.hi), PairCoeffs::of (d.h2),
                 PairCoeffs::of (d.lp), Pair {} + d.norm };
    }
};

} // namespace deess
