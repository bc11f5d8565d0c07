/*
 * Evaluates saturation curves and their antiderivatives on a stereo pair, one channel per lane.
 * Each flavour is a stateless struct of the same shape, f for the curve and F for its integral.
 * Most calls go through the scalar functions one lane at a time; the tape and diode integrals read
 * their shared tables for both lanes together and fall back to the scalar form when either lane is
 * out of range.
 */
#pragma once

#include "SatCurves.h"
#include "SatLanes.h"

#include <cmath>

namespace sat
{

template <double (*g) (double)>
SAT_INLINE Pair eachLane (Pair v)
{
    return Pair { g (v[0]), g (v[1]) };
}

SAT_INLINE Pair sqrtLanes (Pair v)
{
#if defined(__SSE2__)
    return __builtin_ia32_sqrtpd (v);
#else
    return Pair { std::sqrt (v[0]), std::sqrt (v[1]) };
#endif
}

// Each flavour's curve and antiderivative on both channels, lane by lane the scalar curves.
struct TapeLanes
{
    static SAT_INLINE Pair f (Pair v) { return eachLane<tapeCurve> (v); }

    /** tapeIntegral on both lanes, the table read for both at once. */
    static SAT_INLINE Pair F (Pair v)
    {
        static const CurveTable& table = tapeTable();
        const Pair a { std::abs (v[0]), std::abs (v[1]) };
        // The test is negated so that a NaN in either lane also takes the scalar path and is never
        // cast to a table index.
        if (__builtin_expect (! (a[0] < table.top && a[1] < table.top), 0))
            return eachLane<tapeIntegral> (v);
        // The constant is ln 2; at v = 0 the table also gives ln 2, so the integral there is 0.
        return (a + table.at (a)) - 0.6931471805599453;
    }
};

struct TubeLanes
{
    static SAT_INLINE Pair f (Pair v) { return eachLane<tubeCurve> (v); }
    static SAT_INLINE Pair F (Pair v) { return eachLane<tubeIntegral> (v); }
};

struct DiodeLanes
{
    static SAT_INLINE Pair f (Pair v) { return eachLane<diodeCurve> (v); }

    /** diodeIntegral on both lanes, the cubic read for both at once. */
    static SAT_INLINE Pair F (Pair x)
    {
        static const ov::AntiderivativeTable& t = diodeTable();
        if (__builtin_expect (! (x[0] > t.lo && x[0] < t.hi && x[1] > t.lo && x[1] < t.hi), 0))
            return eachLane<diodeIntegral> (x);
        const double* Ft = t.F.data();
        const double* ft = t.f.data();
        const int last = t.cells - 1;
        const Pair u = (x - t.lo) * 128.0; // / h, exactly: h is 1/128
        // Capping the cell keeps the i + 1 reads inside the table. The double just below 64 rounds
        // to x + 64 = 128, so u = 16384; the cap gives cell 16383 with s = 1.
        const int i0 = (int) u[0] < last ? (int) u[0] : last;
        const int i1 = (int) u[1] < last ? (int) u[1] : last;
        const Pair s = u - Pair { (double) i0, (double) i1 };
        const Pair s2 = s * s, s3 = s2 * s;
        // Cubic Hermite blend of the values Ft and slopes ft at both cell ends. The slopes are
        // multiplied by h because s runs 0..1 across a cell.
        const Pair r = (2.0 * s3 - 3.0 * s2 + 1.0) * Pair { Ft[i0], Ft[i1] } + (s3 - 2.0 * s2 + s) * t.h * Pair { ft[i0], ft[i1] }
                     + (-2.0 * s3 + 3.0 * s2) * Pair { Ft[i0 + 1], Ft[i1 + 1] } + (s3 - s2) * t.h * Pair { ft[i0 + 1], ft[i1 + 1] };
        return r - t.F0;
    }
};

struct FoldLanes
{
    static SAT_INLINE Pair f (Pair v) { return eachLane<foldCurve> (v); }
    static SAT_INLINE Pair F (Pair v) { return eachLane<foldIntegral> (v); }
};

} // namespace sat
