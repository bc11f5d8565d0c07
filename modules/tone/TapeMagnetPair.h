#pragma once

#include "TapeCurve.h"
#include "TapeMagnet.h"
#include "dsp/OvExp.h"
#include "dsp/OvHalfbandPair.h"

namespace tape
{

using ov::Pair; ///< (left, right)

#define TAPE_INLINE inline __attribute__ ((always_inline))

/** Both tracks' tape numbers side by side, one track per lane, for tapeStepPair. Loaded from the
    two Magnets at the start of a run of steps and written back at its end.

    The mean-field term alpha M is carried as P + alpha (1 - c) Mi: after a move M is
    Mi + c (g1 - Mi), so P = alpha c g1 is ready as soon as the curve is read, and the next move's
    field waits on the new Mi through one multiply-add only. */
struct MagnetPair
{
    Pair Mi, M, H, last, e1, e2, A, invK, c, alpha, out;
    Pair P;         ///< alpha M - alpha (1 - c) Mi
    Pair freeShare; ///< alpha (1 - c): what of alpha M follows Mi
    Pair heldShare; ///< alpha c: what of alpha M follows the curve

    void load (const Magnet& l, const Magnet& r) noexcept
    {
        Mi = Pair { l.Mi, r.Mi };
        M = Pair { l.M, r.M };
        H = Pair { l.H, r.H };
        last = Pair { l.last, r.last };
        e1 = Pair { l.e1, r.e1 };
        e2 = Pair { l.e2, r.e2 };
        A = Pair { l.A, r.A };
        invK = Pair { l.invK, r.invK };
        c = Pair { l.c, r.c };
        alpha = Pair { l.alpha, r.alpha };
        out = Pair { l.out, r.out };
        freeShare = alpha * (1.0 - c);
        heldShare = alpha * c;
        P = alpha * M - freeShare * Mi;
    }

    void store (Magnet& l, Magnet& r) const noexcept
    {
        Magnet* t[2] = { &l, &r };
        for (int k = 0; k < 2; ++k)
        {
            t[k]->Mi = Mi[k];
            t[k]->M = M[k];
            t[k]->H = H[k];
            t[k]->last = t[k]->in = last[k];
            t[k]->e1 = e1[k];
            t[k]->e2 = e2[k];
            t[k]->A = A[k];
            t[k]->out = out[k];
        }
    }
};

/** Curve::value on both lanes at v = (x - centre) / 256, from the curve's signed table: the
    same segments of the same table, the index taken as it comes (the last places may differ). */
TAPE_INLINE Pair curveAt (const Curve& cv, Pair x) noexcept
{
    constexpr double centre = (double) Curve::centre, reach = 15.99 * 256.0;
    const auto inTable = x > centre - reach && x < centre + reach;
    // Beyond the table (and for a NaN) the index is kept at the centre; the tail replaces the result.
    const Pair xi = inTable ? x : Pair {} + centre;
    const int j0 = (int) xi[0], j1 = (int) xi[1];
    const Pair f = xi - Pair { (double) j0, (double) j1 };
    const Pair e0 = cv.spread[j0], e1 = cv.spread[j1];
    const Pair y = Pair { e0[0], e1[0] } + Pair { e0[1], e1[1] } * f;
    if (inTable[0] && inTable[1])
        return y;
    const Pair zero {};
    const Pair v = (x - centre) * (1.0 / 256.0);
    const Pair one = v < zero ? zero - 1.0 : zero + 1.0;
    return inTable ? y : one - cv.tail / v;
}

/** tapeStep for both tracks at once, without a branch on the data: each lane makes tapeStep's
    two moves with tapeStep's formulas, rearranged (below) so that as little as possible waits on
    the magnetisation the move before left; the last places differ. The output is one sample late. */
TAPE_INLINE Pair tapeStepPair (MagnetPair& t, const Curve& cv, Pair x) noexcept
{
    const Pair zero {};
    x = (x >= -1e9 && x <= 1e9) ? x : zero;
    Pair md = t.M;
    // Down half a sample before, up at the sample: the bias cycle is even-handed.
    const Pair targets[2] = { 0.5 * (t.last + x) - t.A, x + t.A };
    for (int move = 0; move < 2; ++move)
    {
        const Pair H1 = targets[move];
        const Pair dH = H1 - t.H;
        const auto moving = dH != zero;
        const auto neg = dH < zero;
        const Pair h = neg ? -dH : dH;
        // The curve at the move's two ends, both shifted by the mean field alpha M.
        const Pair perMi = 256.0 * t.freeShare; // table steps per unit of Mi
        const Pair g1 = curveAt (cv, perMi * t.Mi + (256.0 * (H1 + t.P) + (double) Curve::centre));
        const Pair g0 = curveAt (cv, perMi * t.Mi + (256.0 * (t.H + t.P) + (double) Curve::centre));
        const Pair d1 = neg ? t.Mi - g1 : g1 - t.Mi;
        const Pair d0 = neg ? t.Mi - g0 : g0 - t.Mi;

        // Held until the curve crosses it, then following (from Mi); or following all the way
        // (from the curve where the move starts). The exponential's step u and the slope sl of
        // its target are tapeStep's, rearranged so that no division waits on the new
        // magnetisation: d1 - d0 is +-(g1 - g0), and for a crossing sl = (g1 - Mi) / u =
        // (g1 - g0) k / h.
        const Pair hk = h * t.invK;
        const Pair perHk = 1.0 / hk; // from the field alone
        const Pair rise = g1 - g0;
        const Pair gap = neg ? -rise : rise; // d1 - d0
        const Pair perGap = 1.0 / gap;       // from the curve alone
        const auto crossing = d0 < zero;
        const Pair lift = 1.0 + t.alpha * d0 * t.invK;
        const Pair u = crossing ? hk * d1 * perGap : hk * lift;
        const Pair from = crossing ? t.Mi : g0;
        const Pair sl = (crossing ? rise : rise / lift) * perHk;
        const Pair far = g1 - sl + ((t.Mi - from) + sl) * ov::expOf (-u);
        const Pair near = t.Mi + ((from - t.Mi) * u + (g1 - from) * u * 0.5);
        const Pair mi = u < 1e-5 ? near : far;

        t.Mi = (moving && d1 > zero) ? mi : t.Mi;
        t.M = moving ? t.Mi + t.c * (g1 - t.Mi) : t.M;
        t.P = moving ? t.heldShare * g1 : t.P;
        t.H = moving ? H1 : t.H;
        if (move == 0)
            md = t.M;
    }
    const Pair y = 0.5 * t.e1 + 0.25 * (t.e2 + md);
    t.e1 = t.M;
    t.e2 = md;
    t.last = x;
    t.out = y;
    return y;
}

#undef TAPE_INLINE

/** The tape over n samples of both tracks at its rate, in place: v[k] goes in and its result
    comes out, with the bias amplitude of sample k at bias[k >> shift]. With late set, each
    result is the output of the step before (the first from *late, which keeps the last output
    for the next run): the tape one sample of its rate later. Built for any processor and for
    processors with AVX2 and FMA (fused steps: the last places differ), picked once at load. */
void runTape (MagnetPair& t, const Curve& cv, Pair* v, int n, const double* bias, int shift, Pair* late) noexcept;

} // namespace tape
