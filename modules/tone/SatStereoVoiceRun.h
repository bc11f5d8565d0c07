#pragma once

// The run bodies of the two-channel voice. Each one inlines the whole oversampled chain of its
// flavour and depth into a single function, so they are heavy to compile: the bodies for any
// processor are built in one file (SatStereoVoiceBodies.cpp), the AVX2 bodies in another
// (SatStereoVoiceBodiesAvx2.cpp), those with AVX2 and FMA in a third (SatStereoVoiceBodiesFused.cpp),
// and the three compile side by side. Only those files include this header, before anything else.

// Four-lane values live only inside the inlined run bodies and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "SatCurveLanes.h"
#include "SatStereoVoice.h"
#include "dsp/OvHalfband.h"

#include <cstring>
#include <type_traits>

// GCC's variable tracking of the debug information gives up on functions this large, and only
// after trying; a body built without it from the start compiles several times faster in a build
// with debug information, to the same code.
#if defined(__GNUC__) && ! defined(__clang__)
#define SAT_BODY __attribute__ ((optimize ("no-var-tracking-assignments")))
#else
#define SAT_BODY
#endif

namespace sat
{

namespace voiceRun
{

/** A voice's small memories, held in locals through a run so that they stay in registers (the
    rings and filters stay in the voice). */
struct Held
{
    double e0, e1, ea, invE0;
    Pair pre, sat, de, core;
    StereoAdaa adaa;

    SAT_INLINE explicit Held (const StereoVoice& s)
        : e0 (s.e0), e1 (s.e1), ea (s.ea), invE0 (s.invE0), pre (s.pre), sat (s.sat), de (s.de), core (s.core), adaa (s.adaa)
    {
    }

    SAT_INLINE void store (StereoVoice& s) const
    {
        s.pre = pre;
        s.sat = sat;
        s.de = de;
        s.core = core;
        s.adaa = adaa;
    }
};

/** The flavour's curve at one oversampled sample of both channels. */
template <int M>
SAT_INLINE Pair inner (Held& s, Pair v, const Drive& d)
{
    if constexpr (M == modelTape)
    {
        // Pre-emphasis, the curve, and the exact inverse shelf.
        const Pair p = s.e0 * v + s.pre;
        s.pre = s.e1 * v - s.ea * p;
        const Pair c = (s.adaa.flat<TapeLanes> (d.k * p + d.b) - d.rb) * d.inv;
        const Pair y = (c + s.ea * s.sat - s.e1 * s.de) * s.invE0;
        s.sat = c;
        s.de = y;
        return y;
    }
    else if constexpr (M == modelIron)
    {
        // Only the band below about 140 Hz is saturated; the rest passes.
        s.core += d.coreA * (v - s.core);
        const Pair u = 1.6 * d.k * s.core + d.b;
        const Pair iron = u / sqrtLanes (1.0 + u * u); // ironCurve on both lanes
        return (v - s.core) + (iron - d.rb) * (d.inv * 0.625);
    }
    else if constexpr (M == modelTube)
        return (s.adaa.flat<TubeLanes> (d.k * v + d.b) - d.rb) * d.inv;
    else if constexpr (M == modelDiode)
        return (s.adaa.flat<DiodeLanes> (d.k * v + d.b) - d.rb) * d.inv;
    else
        return (s.adaa.flat<FoldLanes> (d.k * v + d.b) - d.rb) * d.inv;
}

template <int M, int D>
SAT_INLINE void runRings (StereoVoice& voice, const double* inL, const double* inR, double* outL, double* outR,
                         const Drive* drive, int n)
{
    Held s (voice);
    int index = voice.index;
    const int pad = voice.pad;
    for (int i = 0; i < n; ++i)
    {
        const Drive d = drive[i];
        auto curveAt = [&s, &d] (Pair v) SAT_INLINE_LAMBDA { return inner<M> (s, v, d); };
        const Pair y = voice.os.step (Pair { inL[i], inR[i] }, [&voice, &index, pad, &curveAt] (Pair v) SAT_INLINE_LAMBDA {
            voice.ring[index] = v;
            const Pair u = voice.ring[(index - pad) & 31];
            index = (index + 1) & 31;
            if constexpr (D == 0)
                return curveAt (u);
            else if constexpr (D == 1)
                return voice.more[0].step (u, curveAt);
            else
                return voice.more[0].step (u, [&voice, &curveAt] (Pair w) SAT_INLINE_LAMBDA { return voice.more[1].step (w, curveAt); });
        });
        outL[i] = y[0];
        outR[i] = y[1];
    }
    voice.index = index;
    s.store (voice);
}

using ov::simd::load;
using ov::simd::store;

/** Sum over t < D of c[t] * (older[-t] + newer[t]) in foldedSum's four accumulators, for one
    output (V = Pair) or two consecutive ones (V = Quad: the later in the upper lanes). */
template <int D, typename V>
SAT_INLINE V foldRun (const V* __restrict c, const Pair* older, const Pair* newer)
{
    static_assert (D >= 4);
    V a0 = c[0] * (load<V> (older) + load<V> (newer));
    V a1 = c[1] * (load<V> (older - 1) + load<V> (newer + 1));
    V a2 = c[2] * (load<V> (older - 2) + load<V> (newer + 2));
    V a3 = c[3] * (load<V> (older - 3) + load<V> (newer + 3));
    int t = 4;
    for (; t + 4 <= D; t += 4)
    {
        a0 += c[t] * (load<V> (older - t) + load<V> (newer + t));
        a1 += c[t + 1] * (load<V> (older - t - 1) + load<V> (newer + t + 1));
        a2 += c[t + 2] * (load<V> (older - t - 2) + load<V> (newer + t + 2));
        a3 += c[t + 3] * (load<V> (older - t - 3) + load<V> (newer + t + 3));
    }
    for (; t < D; ++t)
        a0 += c[t] * (load<V> (older - t) + load<V> (newer + t));
    return (a0 + a1) + (a2 + a3);
}

/** One half-band's odd-tap sum (D taps) around sample p: the taps pair p - D - t with p - D + 1 + t
    for t < D - 1 and the outermost p - 2D + 1 with p itself, added last, as ov::Folded does. */
template <int D, typename V>
SAT_INLINE V foldAt (const V* __restrict c, const Pair* p)
{
    const V s = foldRun<D - 1, V> (c, p - D, p - D + 1);
    return s + c[D - 1][0] * (load<V> (p - 2 * D + 1) + load<V> (p));
}

/** One up stage (D odd taps, tables H and Hp) over n inputs: for input i, the even output (the
    input D back) and the odd one (the filter's) at out[2i], out[2i + 1]; two inputs at a time. */
template <int D>
SAT_INLINE void upStage (const Quad* H, const Pair* Hp, const Pair* in, Pair* out, int n)
{
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const Quad up = 2.0 * foldAt<D, Quad> (H, in + i);
        out[2 * i] = in[i - D];
        out[2 * i + 1] = lowPair (up);
        out[2 * i + 2] = in[i - D + 1];
        out[2 * i + 3] = highPair (up);
    }
    for (; i < n; ++i)
    {
        out[2 * i] = in[i - D];
        out[2 * i + 1] = 2.0 * foldAt<D, Pair> (Hp, in + i);
    }
}

/** Both up stages over a chunk: px[HX ..] in, pu4[HU4 ..] out (4n samples). */
SAT_INLINE void upPasses (StereoVoice& s, int n)
{
    Pair* u2 = s.pu2 + StereoVoice::HU2;
    upStage<36> (ov::hbQuads(), ov::hbPairs(), s.px + StereoVoice::HX, u2, n);
    upStage<8> (ov::hb2Quads(), ov::hb2Pairs(), u2, s.pu4 + StereoVoice::HU4, 2 * n);
}

/** Both down stages over a chunk: pse / pso in, n base-rate results out. */
SAT_INLINE void downPasses (StereoVoice& s, double* outL, double* outR, int n)
{
    const Quad* H = ov::hbQuads();
    const Quad* H2 = ov::hb2Quads();
    const Pair* Hp = ov::hbPairs();
    const Pair* se = s.pse + StereoVoice::HSE;
    const Pair* so = s.pso + StereoVoice::HSO;
    Pair* we = s.pwe + StereoVoice::HWE;
    Pair* wo = s.pwo + StereoVoice::HWO;
    // The 2x result of point j is w[j]; its even and odd points go to we / wo.
    const int n2 = 2 * n;
    int j = 0;
    for (; j + 2 <= n2; j += 2)
    {
        // Points j and j + 1 side by side: the odd results one behind, as in the ring slots.
        const Quad w = 0.5 * load<Quad> (se + j - 8) + foldAt<8, Quad> (H2, so + j - 1);
        we[j / 2] = lowPair (w);
        wo[j / 2] = highPair (w);
    }
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const Quad y = 0.5 * load<Quad> (we + i - 36) + foldAt<36, Quad> (H, wo + i - 1);
        outL[i] = y[0];
        outR[i] = y[1];
        outL[i + 1] = y[2];
        outR[i + 1] = y[3];
    }
    for (; i < n; ++i)
    {
        const Pair y = 0.5 * we[i - 36] + foldAt<36, Pair> (Hp, wo + i - 1);
        outL[i] = y[0];
        outR[i] = y[1];
    }
}

/** Keeps the last h entries of a run of `used` entries (after the h of history) as the next
    chunk's history. */
SAT_INLINE void keepHistory (Pair* run, int h, int used)
{
    std::memmove (run, run + used, sizeof (Pair) * (std::size_t) h);
}

// The averaged curve at 4x in passes over a chunk's m4 = 4n points, lane by lane the same
// operations as inner() with StereoAdaa::flat, in the same order: the arguments a (with the tape
// pre-emphasis, a short recurrence) and every antiderivative F, every quotient q, then the
// correction with the working-point terms (and the tape de-emphasis, the other recurrence). a,
// F and q each keep in front of the chunk what the next step reaches back to. The AVX2 build
// (wide) takes two points at a time in four-lane registers where the build for any processor,
// which would split every four-lane operation in two, goes point by point.

template <int M>
using CurveOf = std::conditional_t<M == modelTape, TapeLanes,
                                   std::conditional_t<M == modelTube, TubeLanes, std::conditional_t<M == modelDiode, DiodeLanes, FoldLanes>>>;

/** The averaging's state in front of the chunk: the last argument and antiderivative, and the
    last eight averaged values, oldest first. */
template <typename Curve>
SAT_INLINE void resumeAveraging (StereoAdaa& ad, Pair* a, Pair* F, Pair* q)
{
    if (__builtin_expect (! ad.primed, 0))
    {
        ad.F1 = Curve::F (ad.x1);
        ad.primed = true;
    }
    a[-1] = ad.x1;
    F[-1] = ad.F1;
    for (int m = 0; m < 8; ++m)
        q[m - 8] = ad.z[ad.zi + m]; // oldest first
}

/** The averaging's state after the chunk, back into the voice's StereoAdaa. */
SAT_INLINE void keepAveraging (StereoAdaa& ad, const Pair* a, const Pair* F, const Pair* q, int m4)
{
    ad.x1 = a[m4 - 1];
    ad.F1 = F[m4 - 1];
    for (int m = 0; m < 8; ++m)
        ad.z[m] = ad.z[m + 8] = q[m4 - 8 + m];
    ad.zi = 0;
}

/** The tape's arguments and antiderivatives, two points at a time (both of one base sample's
    drive), their four table reads at once; the pre-emphasis runs alongside the table reads. The
    fused build carries the shelf's memory from point to point in one multiply-add, pre =
    (e1 - ea e0) v - ea pre (the same filter; the others make p first and pre from it, two steps
    in a row), so that the recursion no longer sets the pace. */
template <bool fused>
SAT_INLINE void tapeArgumentsWide (StereoVoice& voice, const Pair* u4, Pair* a, Pair* F, const Drive* drive, int m4)
{
    const double e0 = voice.e0, e1 = voice.e1, ea = voice.ea;
    const double g = e1 - ea * e0;
    const CurveTable::Reader table = tapeTable().reader();
    using Bits = long long __attribute__ ((vector_size (32)));
    Pair pre = voice.pre;
    for (int k = 0; k < m4; k += 2)
    {
        const Drive& d = drive[k >> 2];
        const Pair v0 = u4[k], v1 = u4[k + 1];
        Pair p0, p1;
        if constexpr (fused)
        {
            p0 = e0 * v0 + pre;
            const Pair mid = g * v0 - ea * pre;
            p1 = e0 * v1 + mid;
            pre = g * v1 - ea * mid;
        }
        else
        {
            p0 = e0 * v0 + pre;
            pre = e1 * v0 - ea * p0;
            p1 = e0 * v1 + pre;
            pre = e1 * v1 - ea * p1;
        }
        const Pair x0 = d.k * p0 + d.b, x1 = d.k * p1 + d.b;
        const Quad x = quadOf (x0, x1);
        store (a + k, x);
        // TapeLanes::F with the table's fields in registers.
        const Quad ax = (Quad) ((Bits) x & 0x7fffffffffffffffLL); // |x| on every lane
        const Bits inside = ax < table.top;
        if (__builtin_expect ((inside[0] & inside[1] & inside[2] & inside[3]) != 0, 1))
            store (F + k, (ax + table.at (ax)) - 0.6931471805599453);
        else
        {
            // Read back rather than kept, so that the fast path does not hold x0 and x1.
            F[k] = TapeLanes::F (a[k]);
            F[k + 1] = TapeLanes::F (a[k + 1]);
        }
    }
    voice.pre = pre;
}

/** The tape's arguments and antiderivatives point by point, the pre-emphasis alongside. */
SAT_INLINE void tapeArguments (StereoVoice& voice, const Pair* u4, Pair* a, Pair* F, const Drive* drive, int m4)
{
    const double e0 = voice.e0, e1 = voice.e1, ea = voice.ea;
    const CurveTable::Reader table = tapeTable().reader();
    Pair pre = voice.pre;
    for (int k = 0; k < m4; ++k)
    {
        const Drive& d = drive[k >> 2];
        const Pair v = u4[k];
        const Pair p = e0 * v + pre;
        pre = e1 * v - ea * p;
        const Pair x = d.k * p + d.b;
        a[k] = x;
        // TapeLanes::F with the table's fields in registers.
        const Pair ax { std::abs (x[0]), std::abs (x[1]) };
        const auto inside = ax < table.top;
        F[k] = __builtin_expect ((inside[0] & inside[1]) != 0, 1) ? (ax + table.at (ax)) - 0.6931471805599453 : TapeLanes::F (x);
    }
    voice.pre = pre;
}

/** Every point's argument and antiderivative. */
template <int M, bool wide, bool fused>
SAT_INLINE void arguments (StereoVoice& voice, const Pair* u4, Pair* a, Pair* F, const Drive* drive, int m4)
{
    if constexpr (M == modelTape && wide)
        tapeArgumentsWide<fused> (voice, u4, a, F, drive, m4);
    else if constexpr (M == modelTape)
        tapeArguments (voice, u4, a, F, drive, m4);
    else
        for (int k = 0; k < m4; ++k)
        {
            const Drive& d = drive[k >> 2];
            a[k] = d.k * u4[k] + d.b;
            F[k] = CurveOf<M>::F (a[k]);
        }
}

/** The tape de-emphasis (the exact inverse of the pre-emphasis shelf, coefficients of the voice)
    over an even point and the odd one after it: the curve's values y0, y1 in, the de-emphasised
    ones out; sat and de are its memories. The fused build takes the output from point to point
    in one multiply-add, with the quotients by e0 folded into the coefficients (the same filter). */
template <bool fused>
SAT_INLINE void deEmphasis (double ea, double e1, double invE0, Pair& sat, Pair& de, Pair& y0, Pair& y1)
{
    const Pair c0 = y0, c1 = y1;
    if constexpr (fused)
    {
        const double a = ea * invE0, b = e1 * invE0;
        y0 = (invE0 * c0 + a * sat) - b * de;
        y1 = (invE0 * c1 + a * c0) - b * y0;
    }
    else
    {
        y0 = (c0 + ea * sat - e1 * de) * invE0;
        y1 = (c1 + ea * c0 - e1 * y0) * invE0;
    }
    sat = c1;
    de = y1;
}

/** The AVX2 build's quotients of the whole chunk, two points at a time (where a step is near
    zero, the pair again through StereoAdaa::quotient, which takes the midpoint on that lane). */
template <typename Curve>
SAT_INLINE void quotientsWide (const Pair* a, const Pair* F, Pair* q, int m4)
{
    for (int k = 0; k < m4; k += 2)
    {
        const Quad d = load<Quad> (a + k) - load<Quad> (a + k - 1);
        const Quad y = (load<Quad> (F + k) - load<Quad> (F + k - 1)) / d;
        const auto apart = (d > 1e-5) | (d < -1e-5);
        if (__builtin_expect ((apart[0] & apart[1] & apart[2] & apart[3]) != 0, 1))
            store (q + k, y);
        else
        {
            q[k] = StereoAdaa::quotient<Curve> (a[k], a[k - 1], F[k], F[k - 1]);
            q[k + 1] = StereoAdaa::quotient<Curve> (a[k + 1], a[k], F[k + 1], F[k]);
        }
    }
}

/** The correction of each even and odd point side by side, with the working-point terms, and
    (tape) the de-emphasis. The AVX2 build reads the quotients quotientsWide() stored a loop
    earlier and corrects two points in one four-lane value; the build for any processor makes
    the two quotients in the same loop and corrects point by point. */
template <int M, bool wide, bool fused>
SAT_INLINE void correct (StereoVoice& voice, const Pair* a, const Pair* F, Pair* q, Pair* se, Pair* so, const Drive* drive,
                         int m4)
{
    using Curve = CurveOf<M>;
    if constexpr (wide)
        quotientsWide<Curve> (a, F, q, m4);
    const double ea = voice.ea, e1 = voice.e1, invE0 = voice.invE0;
    Pair sat = voice.sat, de = voice.de;
    for (int k = 0; k < m4; k += 2)
    {
        const Drive& d = drive[k >> 2];
        Pair y0, y1;
        if constexpr (wide)
        {
            const Quad y = (StereoAdaa::corrected<Quad> (q + k - 7) - d.rb) * d.inv;
            y0 = lowPair (y);
            y1 = highPair (y);
        }
        else
        {
            q[k] = StereoAdaa::quotient<Curve> (a[k], a[k - 1], F[k], F[k - 1]);
            q[k + 1] = StereoAdaa::quotient<Curve> (a[k + 1], a[k], F[k + 1], F[k]);
            y0 = (StereoAdaa::corrected (q + k - 7) - d.rb) * d.inv;
            y1 = (StereoAdaa::corrected (q + k - 6) - d.rb) * d.inv;
        }
        if constexpr (M == modelTape)
            deEmphasis<fused> (ea, e1, invE0, sat, de, y0, y1);
        se[k >> 1] = y0;
        so[k >> 1] = y1;
    }
    voice.sat = sat;
    voice.de = de;
}

/** The averaged curve of flavour M over a chunk's 4n points in passes, into the even (se) and
    odd (so) 4x points. */
template <int M, bool wide, bool fused>
SAT_INLINE void curvePasses (StereoVoice& voice, const Pair* u4, Pair* se, Pair* so, const Drive* drive, int n)
{
    const int m4 = 4 * n;
    Pair* a = voice.arg + 1;
    Pair* F = voice.anti + 1;
    Pair* q = voice.mean + 8;
    resumeAveraging<CurveOf<M>> (voice.adaa, a, F, q);
    arguments<M, wide, fused> (voice, u4, a, F, drive, m4);
    correct<M, wide, fused> (voice, a, F, q, se, so, drive, m4);
    keepAveraging (voice.adaa, a, F, q, m4);
}

template <int M, bool wide, bool fused>
SAT_INLINE void runPasses (StereoVoice& voice, const double* inL, const double* inR, double* outL, double* outR,
                           const Drive* drive, int n)
{
    Pair* x = voice.px + StereoVoice::HX;
    for (int i = 0; i < n; ++i)
        x[i] = Pair { inL[i], inR[i] };
    upPasses (voice, n);

    const Pair* u4 = voice.pu4 + StereoVoice::HU4 - voice.pad;
    Pair* se = voice.pse + StereoVoice::HSE;
    Pair* so = voice.pso + StereoVoice::HSO;
    if constexpr (M == modelIron)
    {
        Held s (voice);
        for (int i = 0; i < n; ++i)
        {
            const Drive d = drive[i];
            const Pair* u = u4 + 4 * i;
            se[2 * i] = inner<M> (s, u[0], d);
            so[2 * i] = inner<M> (s, u[1], d);
            se[2 * i + 1] = inner<M> (s, u[2], d);
            so[2 * i + 1] = inner<M> (s, u[3], d);
        }
        s.store (voice);
    }
    else
        curvePasses<M, wide, fused> (voice, u4, se, so, drive, n);

    downPasses (voice, outL, outR, n);

    keepHistory (voice.px, StereoVoice::HX, n);
    keepHistory (voice.pu2, StereoVoice::HU2, 2 * n);
    keepHistory (voice.pu4, StereoVoice::HU4, 4 * n);
    keepHistory (voice.pse, StereoVoice::HSE, 2 * n);
    keepHistory (voice.pso, StereoVoice::HSO, 2 * n);
    keepHistory (voice.pwe, StereoVoice::HWE, n);
    keepHistory (voice.pwo, StereoVoice::HWO, n);
}

template <int M, int D, bool wide, bool fused = false>
SAT_INLINE void runBody (StereoVoice& voice, const double* inL, const double* inR, double* outL, double* outR,
                         const Drive* drive, int n)
{
    if constexpr (D == 0)
        runPasses<M, wide, fused> (voice, inL, inR, outL, outR, drive, n);
    else
        runRings<M, D> (voice, inL, inR, outL, outR, drive, n);
}

// Each body built three times on x86-64: for any processor; with AVX2 (one instruction per
// four-lane operation), which without FMA does the same operations in the same order and gives the
// same bits; and with AVX2 and FMA, where the compiler fuses each multiply with the add it feeds
// (one rounding fewer there, so within rounding of the other two).
template <int M, int D>
SAT_BODY void runAnywhere (StereoVoice& s, const double* inL, const double* inR, double* outL, double* outR, const Drive* drive,
                  int n)
{
    runBody<M, D, false> (s, inL, inR, outL, outR, drive, n);
}

#if defined(__x86_64__)
template <int M, int D>
SAT_BODY __attribute__ ((target ("avx2"))) void runAvx2 (StereoVoice& s, const double* inL, const double* inR, double* outL,
                                                double* outR, const Drive* drive, int n)
{
    runBody<M, D, true> (s, inL, inR, outL, outR, drive, n);
}

template <int M, int D>
SAT_BODY __attribute__ ((target ("avx2,fma"))) void runFused (StereoVoice& s, const double* inL, const double* inR,
                                                     double* outL, double* outR, const Drive* drive, int n)
{
    runBody<M, D, true, true> (s, inL, inR, outL, outR, drive, n);
}
#endif

/** The body of flavour M at depth D in build B. */
template <int M, int D, StereoVoice::Build B>
StereoVoice::Runner buildOf()
{
#if defined(__x86_64__)
    if constexpr (B == StereoVoice::Build::fused)
        return &runFused<M, D>;
    else if constexpr (B == StereoVoice::Build::wide)
        return &runAvx2<M, D>;
    else
#endif
        return &runAnywhere<M, D>;
}

} // namespace voiceRun

template <int M, StereoVoice::Build B>
StereoVoice::Runner StereoVoice::bodyOf (int d)
{
    switch (d)
    {
        case 0: return voiceRun::buildOf<M, 0, B>();
        case 1: return voiceRun::buildOf<M, 1, B>();
        default: return voiceRun::buildOf<M, 2, B>();
    }
}

} // namespace sat
