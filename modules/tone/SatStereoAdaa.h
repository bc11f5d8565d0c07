#pragma once

#include "SatLanes.h"

#include "dsp/OvAdaa.h"
#include "dsp/OvVectorAccess.h"

namespace sat
{

/** ov::Adaa for both channels at once, the curve a template parameter: one division serves both
    channels, and per channel the result is the same as ov::Adaa::flat's. Curve supplies
    f (Pair) and F (Pair), each lane by the scalar curve's own operations. */
struct StereoAdaa
{
    static constexpr int latency = ov::Adaa::latency;

    template <typename Curve>
    SAT_INLINE Pair flat (Pair x);

    /** The averaged curve between x1 and x from their antiderivatives: (Fx - F1) / (x - x1), or
        on a lane where the step is too small for the quotient, the curve at the midpoint. */
    template <typename Curve>
    static SAT_INLINE Pair quotient (Pair x, Pair x1, Pair Fx, Pair F1);

    /** The correction filter over eight averaged values, r[0] the oldest, r[7] the newest; V is
        Pair, or Quad for two consecutive outputs (the later in the upper lanes). */
    template <typename V = Pair>
    static SAT_INLINE V corrected (const Pair* r)
    {
        constexpr double h0 = 0.7368669226425726;
        constexpr double h1 = -0.30801216332569653;
        constexpr double h2 = 0.08130957840902053;
        constexpr double h3 = -0.010165467411389073;
        constexpr double g = 1.0000022593760896;
        const auto at = [r] (int i) SAT_INLINE_LAMBDA { return ov::simd::load<V> (r + i); };
        return g * (h0 * (at (4) + at (3)) + h1 * (at (5) + at (2)) + h2 * (at (6) + at (1)) + h3 * (at (7) + at (0)));
    }

    /** Start at working point b (both channels): ring cleared, x1 = b, F1 = F(b), primed. */
    template <typename Curve>
    void reset (double b)
    {
        clear();
        x1 = Pair { b, b };
        F1 = Curve::F (x1);
        primed = true;
    }

    /** Ring cleared, x1 = F1 = 0, not primed. */
    void clear()
    {
        for (auto& v : z)
            v = Pair {};
        zi = 0;
        x1 = F1 = Pair {};
        primed = false;
    }

    Pair x1 {};
    Pair F1 {};
    Pair z[16] {}; ///< the last eight averaged values, each written twice (at zi and zi + 8)
    int zi = 0;
    bool primed = false;
};

template <typename Curve>
SAT_INLINE Pair StereoAdaa::quotient (Pair x, Pair x1, Pair Fx, Pair F1)
{
    const Pair d = x - x1;
    Pair y = (Fx - F1) / d;
    const bool near0 = ! (d[0] > 1e-5 || d[0] < -1e-5);
    const bool near1 = ! (d[1] > 1e-5 || d[1] < -1e-5);
    if (__builtin_expect (near0 || near1, 0))
    {
        // The quotient would be 0/0: the curve at the midpoint is its limit.
        const Pair mid = Curve::f (0.5 * (x + x1));
        if (near0)
            y[0] = mid[0];
        if (near1)
            y[1] = mid[1];
    }
    return y;
}

template <typename Curve>
SAT_INLINE Pair StereoAdaa::flat (Pair x)
{
    if (__builtin_expect (! primed, 0))
    {
        F1 = Curve::F (x1);
        primed = true;
    }

    const Pair Fx = Curve::F (x);
    const Pair y = quotient<Curve> (x, x1, Fx, F1);
    x1 = x;
    F1 = Fx;
    z[zi] = z[zi + 8] = y;

    const Pair out = corrected (z + zi + 1);
    zi = (zi + 1) & 7;
    return out;
}

} // namespace sat
