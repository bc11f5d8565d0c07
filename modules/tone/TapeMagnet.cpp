/*
 * Advances one track's magnetisation by a sample in two field moves, down to the bias trough and
 * up to its peak, with Mi relaxing exponentially towards the curve. setTape loads the machine's
 * constants; it and the bias amplitude have to come before clearTape, whose silent steps use both.
 */
#include "TapeMagnet.h"

#include <cmath>

namespace tape
{

double tapeStep (Magnet& t, const Curve& curve, double x) noexcept
{
    // Written as a negated range test so that a NaN, which fails each comparison, is also replaced
    // by 0.
    if (! (x >= -1e9 && x <= 1e9))
        x = 0.0;
    t.in = x;
    double md = t.M;
    // Down half a sample before, up at the sample: the bias cycle is even-handed.
    const double targets[2] = { 0.5 * (t.last + x) - t.A, x + t.A };
    for (int move = 0; move < 2; ++move)
    {
        const double H1 = targets[move];
        const double dH = H1 - t.H;
        if (dH != 0.0)
        {
            const bool neg = dH < 0.0;
            const double h = neg ? -dH : dH;
            // Both curve reads use M as it was before the move, so nothing has to be solved by
            // iteration.
            const double off = t.alpha * t.M;
            const double g1 = curve.value (H1 + off);
            const double d1 = neg ? t.Mi - g1 : g1 - t.Mi;
            // Mi moves only if the curve at the end of the move lies beyond it in the direction of
            // travel; otherwise just the c share of M changes.
            if (d1 > 0.0)
            {
                const double g0 = curve.value (t.H + off);
                const double d0 = neg ? t.Mi - g0 : g0 - t.Mi;
                if (d0 < 0.0)
                {
                    // Held until the curve crosses it, then following.
                    const double u = h * d1 / (d1 - d0) * t.invK;
                    // For tiny u the first term of the series avoids dividing by a value near
                    // zero.
                    if (u < 1e-5)
                        t.Mi += (g1 - t.Mi) * u * 0.5;
                    else
                    {
                        const double sl = (g1 - t.Mi) / u;
                        t.Mi = g1 - sl + sl * std::exp (-u);
                    }
                }
                else
                {
                    const double u = h * t.invK * (1.0 + t.alpha * d0 * t.invK);
                    if (u < 1e-5)
                        t.Mi += (g0 - t.Mi) * u + (g1 - g0) * u * 0.5;
                    else
                    {
                        const double sl = (g1 - g0) / u;
                        t.Mi = g1 - sl + (t.Mi - g0 + sl) * std::exp (-u);
                    }
                }
            }
            t.H = H1;
            t.M = t.Mi + t.c * (g1 - t.Mi);
        }
        if (move == 0)
            md = t.M;
    }
    return endStep (t, md, x);
}

void setTape (Magnet& t, const MachineSettings& m) noexcept
{
    t.k = m.k;
    t.invK = 1.0 / m.k;
    t.c = m.c;
    t.alpha = m.al;
    t.tail = (1.0 - m.q) / 3.0;
}

void clearTape (Magnet& t, const Curve* curve) noexcept
{
    t.Mi = t.M = t.H = t.last = t.e1 = t.e2 = t.in = t.out = 0.0;
    if (curve != nullptr && t.A > 0.0)
        for (int i = 0; i < 48; ++i)
            tapeStep (t, *curve, 0.0);
}

} // namespace tape
