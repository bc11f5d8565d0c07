#pragma once

#include "TapeCurve.h"
#include "TapeMagnet.h"
#include "dsp/OvExp.h"
#include "dsp/OvHalfbandPair.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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
    /** Mi where each move started the step before and the step before that, and the input two
        steps before, for curvesNear's guess (only how fast the reads go depends on them, so load
        leaves them as they are). */
    Pair MiWas[2] {}, MiWas2[2] {}, before {};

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

/** The lesser and the greater of a and b on each lane (b where either is a NaN). */
TAPE_INLINE Pair least (Pair a, Pair b) noexcept
{
#if defined(__SSE2__)
    return _mm_min_pd (a, b);
#else
    return a < b ? a : b;
#endif
}

TAPE_INLINE Pair most (Pair a, Pair b) noexcept
{
#if defined(__SSE2__)
    return _mm_max_pd (a, b);
#else
    return a > b ? a : b;
#endif
}

/** x with its sign turned over on the lanes where sign (a value) is negative. */
TAPE_INLINE Pair flipBy (Pair x, Pair sign) noexcept
{
#if defined(__SSE2__)
    return _mm_xor_pd (x, _mm_and_pd (sign, _mm_set1_pd (-0.0)));
#else
    return sign < 0.0 ? -x : x;
#endif
}

/** x clamped to [lo, hi] on both lanes; a NaN comes out as one of the two. */
TAPE_INLINE Pair within (Pair x, double lo, double hi) noexcept
{
#if defined(__SSE2__)
    return _mm_max_pd (_mm_min_pd (x, Pair {} + hi), Pair {} + lo); // a NaN: hi
#else
    return x >= lo ? (x <= hi ? x : Pair {} + hi) : Pair {} + lo;
#endif
}

/** The two curve reads of a move, g0 where it starts and g1 where it ends, at table positions
    x = perMi Mi + a with a = 256 (H + P) + centre for H = H0 or H1: curveAt's values. The
    segments are first guessed with Mi = guess, whose segments the reads mostly share: the
    table is then read before Mi is known, and the reads wait on Mi through one multiply-add
    and the interpolation. A read outside its guessed segment is curveAt's. */
TAPE_INLINE void curvesNear (const Curve& cv, Pair perMi, Pair Mi, Pair guess, Pair H0, Pair H1, Pair P, Pair& g0,
                             Pair& g1) noexcept
{
    constexpr double centre = (double) Curve::centre;
    // Segments whose reads stay within the table (beyond it, and for a NaN, the long way).
    constexpr double lo = 3.0, hi = 2.0 * centre - 4.0;
    const Pair a0 = 256.0 * (H0 + P) + centre, a1 = 256.0 * (H1 + P) + centre;
    const Pair near = perMi * guess;
    Pair y0 = near + a0, y1 = near + a1;
    y0 = within (y0, lo, hi);
    y1 = within (y1, lo, hi);
    const int j00 = (int) y0[0], j01 = (int) y0[1], j10 = (int) y1[0], j11 = (int) y1[1];
    const Pair s00 = cv.spread[j00], s01 = cv.spread[j01], s10 = cv.spread[j10], s11 = cv.spread[j11];
    // Where the reads fall in the guessed segments: one multiply-add from Mi.
    const Pair f0 = perMi * Mi + (a0 - Pair { (double) j00, (double) j01 });
    const Pair f1 = perMi * Mi + (a1 - Pair { (double) j10, (double) j11 });
    // Both within [0, 1) (a NaN in Mi or P would be in both f0 and f1, and fails).
    const auto inside = (least (f0, f1) >= 0.0) & (most (f0, f1) < 1.0);
    if (__builtin_expect (inside[0] != 0 && inside[1] != 0, 1))
    {
        g0 = Pair { s00[0], s01[0] } + Pair { s00[1], s01[1] } * f0;
        g1 = Pair { s10[0], s11[0] } + Pair { s10[1], s11[1] } * f1;
        return;
    }
    g0 = curveAt (cv, perMi * Mi + a0);
    g1 = curveAt (cv, perMi * Mi + a1);
}

/** e^-u on both lanes for u = k q within [1e-5, 700], for the step's common move, as two
    factors: e^-u = scale p. q comes last, so the reduction takes its whole part from q at once,
    and scale (a step of a table of 32 times a power of two) is ready before p, for the caller to
    fold into what multiplies e^-u. expOf's reduction by 2^(n / 32), with ln 2 / 32 in one part
    (n ln 2 / 32 is then within 6e-14 of exact, and so is the result, relative, at u = 700; far
    less for the steps the bias cycle makes), and the series of e^r to r^5 (|r| <= ln 2 / 64:
    what is left out is below 2.3e-15, relative). */
TAPE_INLINE void expOfProduct (Pair k, Pair q, Pair u, Pair& scale, Pair& p) noexcept
{
    using namespace ov::fastlog;
    // n = round (-32 u / ln 2) in [-32316, 0], held 32768 up so that its bits count from 0.
    const Pair shifter = Pair {} + (6755399441055744.0 + 32768.0);
    const Pair big = shifter - q * (k * 46.16624130844683);
    const Pair n = big - shifter;
    const Pair r = n * -0.02166084939249829 - u;
    const Pair r2 = r * r;
    p = (1.0 + r) + r2 * ((0.5 + r * 0.16666666666666666) + r2 * (0.041666666666666664 + r * 0.008333333333333333));
    const Bits<Pair> whole = bitsOf (big) - bitsOf (Pair {} + 6755399441055744.0); // n + 32768
    Pair step;
    step[0] = ov::expSteps[whole[0] & 31];
    step[1] = ov::expSteps[whole[1] & 31];
    // 2^(n >> 5) = 2^((n + 32768) >> 5) / 2^1024, into the exponent.
    scale = fromBits<Pair> (bitsOf (step) + ((whole >> 5) << 52) - (1024ull << 52));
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
    // Where each move will start, guessed from where it started the step before: about half
    // of how far the field that left it there has moved since, and a little of its own drift.
    // Guessed well, the curve reads come off the dependent path (only how fast they go depends
    // on it).
    const Pair drive[2] = { t.last - t.before, 0.5 * (x - t.before) };
#pragma GCC unroll 2
    for (int move = 0; move < 2; ++move)
    {
        const Pair H1 = targets[move];
        const Pair dH = H1 - t.H;
        const auto moving = dH != zero;
        // The move's size, and (below) how far the curve at its two ends is from Mi the way it
        // goes: tapeStep's neg ? Mi - g : g - Mi as g - Mi with its sign turned over.
        const Pair h = flipBy (dH, dH);
        // The curve at the move's two ends, both shifted by the mean field alpha M.
        const Pair perMi = 256.0 * t.freeShare; // table steps per unit of Mi
        Pair g0, g1;
        const Pair guess = t.MiWas[move] + 0.5 * drive[move] + 0.3 * (t.MiWas[move] - t.MiWas2[move]);
        curvesNear (cv, perMi, t.Mi, guess, t.H, H1, t.P, g0, g1);
        const Pair d1 = flipBy (g1 - t.Mi, dH);
        const Pair d0 = flipBy (g0 - t.Mi, dH);

        // Held until the curve crosses it, then following (from Mi); or following all the way
        // (from the curve where the move starts). The exponential's step u and the slope sl of
        // its target are tapeStep's, rearranged: d1 / (d1 - d0) is the share (g1 - Mi) / (g1 - g0)
        // of the move after the crossing whatever its direction, u = h / k of it, and for a
        // crossing sl = (g1 - Mi) / u = (g1 - g0) k / h. The loop waits on Mi from move to move
        // (through the division and the exponential) and is bound by how much it does as well,
        // so the rare kinds of move are only worked out when a lane makes one.
        const Pair hk = h * t.invK;
        const Pair perHk = 1.0 / hk; // from the field alone
        const Pair rise = g1 - g0;
        const auto crossing = d0 < zero;
        const Pair share = (g1 - t.Mi) / rise;
        const Pair crossingU = hk * share;
        t.MiWas2[move] = t.MiWas[move];
        t.MiWas[move] = t.Mi;
        // Almost every move of the bias cycle moves, crosses, and takes a step u that needs the
        // exponential: on both lanes, that move alone (the same formulas with from = Mi). A move
        // that does not move has u = 0 or none.
        const auto common = crossing & (d1 > zero) & (crossingU >= 1e-5) & (crossingU <= 700.0);
        if (__builtin_expect (common[0] != 0 && common[1] != 0, 1))
        {
            const Pair sl = rise * perHk;
            // e^-u's scale meets sl while its series is still being summed.
            Pair scale, p;
            expOfProduct (hk, share, crossingU, scale, p);
            t.Mi = (g1 - sl) + (sl * scale) * p;
            t.M = t.Mi + t.c * (g1 - t.Mi);
            t.P = t.heldShare * g1;
            t.H = H1;
        }
        else
        {
            const Pair lift = 1.0 + t.alpha * d0 * t.invK;
            const Pair u = crossing ? crossingU : hk * lift;
            const Pair from = crossing ? t.Mi : g0;
            const Pair sl = (crossing ? rise : rise / lift) * perHk;
            const Pair far = g1 - sl + ((t.Mi - from) + sl) * ov::expOf (-u);
            const Pair near = t.Mi + ((from - t.Mi) * u + (g1 - from) * u * 0.5);
            const Pair mi = u < 1e-5 ? near : far;
            t.Mi = (moving && d1 > zero) ? mi : t.Mi;
            t.M = moving ? t.Mi + t.c * (g1 - t.Mi) : t.M;
            t.P = moving ? t.heldShare * g1 : t.P;
            t.H = moving ? H1 : t.H;
        }
        if (move == 0)
            md = t.M;
    }
    t.before = t.last;
    return endStep (t, md, x);
}

#undef TAPE_INLINE

/** The tape over n samples of both tracks at its rate, in place: v[k] goes in and its result
    comes out, with the bias amplitude of sample k at bias[k >> shift]. With late set, each
    result is the output of the step before (the first from *late, which keeps the last output
    for the next run): the tape one sample of its rate later. Built for any processor and for
    processors with AVX2 and FMA (fused steps: the last places differ), picked once at load. */
void runTape (MagnetPair& t, const Curve& cv, Pair* v, int n, const double* bias, int shift, Pair* late) noexcept;

} // namespace tape
