#include "VerbEngine.h"

// The four-line vectors below stay inside this file; GCC's note that the baseline build passes
// them differently from the AVX2 one is about calls no other file makes.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "VerbLayout.h"

#include "dsp/OvBiquadSection.h"
#include "dsp/OvGlide.h"
#include "dsp/OvNumeric.h"
#include "dsp/OvVectorAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace verb
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;
constexpr int maxChunk = 256;
constexpr int maxRun = 64; // samples of the loop filtered before they are mixed and written

int powerOfTwoFor (double need)
{
    int size = 256;
    while ((double) size < need)
        size *= 2;
    return size;
}

using ov::flushValue;

/** flushValue over a run, written without a branch so that it vectorises. */
inline void flushValues (double* v, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const double a = std::abs (v[i]);
        v[i] = (a > 1e-20 && a < std::numeric_limits<double>::infinity()) ? v[i] : 0.0;
    }
}

inline int bitCount (int v)
{
    int c = 0;
    for (; v != 0; v &= v - 1)
        ++c;
    return c;
}

/** v when |v| > 1e-20, else 0 (not-a-number too): the comparison made on the bits, which order
    like the magnitudes, so that a loop of it needs no branch and vectorises. */
inline double aboveFloor (double v)
{
    uint64_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    const uint64_t magnitude = bits & 0x7fffffffffffffffULL;
    const bool keep = magnitude > 0x3bc79ca10c924223ULL /* 1e-20 */ && magnitude <= 0x7ff0000000000000ULL /* inf */;
    bits &= keep ? ~0ULL : 0ULL;
    double out;
    std::memcpy (&out, &bits, sizeof out);
    return out;
}

/** Calls use (i, ring[(from + i) & mask]) for i = 0..n-1 as at most two runs of consecutive
    samples, so the loops are plain ones over memory. */
template <typename Use>
inline void runFromRing (const float* ring, int size, int from, int n, Use&& use)
{
    const int first = std::min (n, size - from);
    const float* a = ring + from;
    for (int i = 0; i < first; ++i)
        use (i, (double) a[i]);
    for (int i = first; i < n; ++i)
        use (i, (double) ring[i - first]);
}

/** Left and right side by side. */
typedef double Pair __attribute__ ((vector_size (16)));


/** Width, the low and high cuts on both channels at once and the fade for n samples, from l and r
    to outL and outR; returns the energy written. The cuts' coefficients advance by their steps
    every sample when Moving (and are left where they were: the caller sets them exactly). */
template <bool Moving>
inline double outputRun (int n, const double* l, const double* r, double* outL, double* outR, const double* cLo,
                         const double* cHi, const double* dLo, const double* dHi, double* zLo, double* zHi,
                         double width, double wdS, double fd, double fadeS, bool highInUse)
{
    double lo[5], hi[5];
    for (int v = 0; v < 5; ++v)
    {
        lo[v] = cLo[v];
        hi[v] = cHi[v];
    }
    Pair lo0 { zLo[0], zLo[2] }, lo1 { zLo[1], zLo[3] }, hi0 { zHi[0], zHi[2] }, hi1 { zHi[1], zHi[3] };
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        width += wdS;
        fd += fadeS;
        const double mid = (l[i] + r[i]) / 2.0;
        const double side = (l[i] - r[i]) / 2.0 * width;
        Pair x { mid + side, mid - side };

        if (Moving)
            for (int v = 0; v < 5; ++v)
            {
                lo[v] += dLo[v];
                hi[v] += dHi[v];
            }
        x = ov::section (lo, lo0, lo1, x);
        const Pair h = ov::section (hi, hi0, hi1, x);
        if (highInUse)
            x = h;

        x *= fd;
        outL[i] = x[0];
        outR[i] = x[1];
        energy += x[0] * x[0] + x[1] * x[1];
    }
    zLo[0] = lo0[0];
    zLo[2] = lo0[1];
    zLo[1] = lo1[0];
    zLo[3] = lo1[1];
    zHi[0] = hi0[0];
    zHi[2] = hi0[1];
    zHi[1] = hi1[0];
    zHi[3] = hi1[1];
    return energy;
}

/** Four lines side by side, and the matching float and index vectors. */
typedef double Lanes __attribute__ ((vector_size (32)));
typedef float LaneFloats __attribute__ ((vector_size (16)));
typedef int LaneInts __attribute__ ((vector_size (16)));

inline __attribute__ ((always_inline)) Lanes lanesAt (const double* p) { return ov::simd::load<Lanes> (p); }

/** sin of four values from x to out, within an ulp or two of std::sin: the argument brought to
    within a quarter turn of a whole number of quarter turns, then the sine or cosine series. */
inline void sine4 (const double* x, double* out)
{
    const Lanes v = lanesAt (x);
    const double shifter = 6755399441055744.0; // 1.5 × 2^52: adding it rounds to a whole number
    const Lanes k = (v * (2.0 / pi) + shifter) - shifter;
    const Lanes r = (v - k * 1.57079632673412561417e+00) - k * 6.07710050650619224932e-11;
    const Lanes z = r * r;
    const Lanes sn = r + r * z * (-1.66666666666666324348e-01 + z * (8.33333333332248946124e-03
                        + z * (-1.98412698298579493134e-04 + z * (2.75573137070700676789e-06
                        + z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const Lanes cs = 1.0 - 0.5 * z + z * z * (4.16666666666666019037e-02 + z * (-1.38888888888741095749e-03
                        + z * (2.48015872894767294178e-05 + z * (-2.75573143513906633035e-07
                        + z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    for (int i = 0; i < 4; ++i)
    {
        const int q = (int) k[i] & 3;
        const double w = (q & 1) != 0 ? cs[i] : sn[i];
        out[i] = (q & 2) != 0 ? -w : w;
    }
}

/** The first two rounds of sums and differences, inside four lines: (0, 1), (2, 3), then (0, 2),
    (1, 3), each pair (x, y) becoming (x + y, x - y). */
inline __attribute__ ((always_inline)) Lanes hadamard4 (const Lanes& in)
{
    Lanes v = in;
    Lanes t = __builtin_shufflevector (v, v, 1, 0, 3, 2);
    v = __builtin_shufflevector (v + t, t - v, 0, 5, 2, 7);
    t = __builtin_shufflevector (v, v, 2, 3, 0, 1);
    return __builtin_shufflevector (v + t, t - v, 0, 1, 6, 7);
}

/** Four floats a line from four lines turned into four floats a sample from four samples. */
inline __attribute__ ((always_inline)) void transpose4 (LaneFloats& a, LaneFloats& b, LaneFloats& c, LaneFloats& d)
{
    const LaneFloats ab0 = __builtin_shufflevector (a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const LaneFloats cd0 = __builtin_shufflevector (c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector (ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector (ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector (ab1, cd1, 2, 3, 6, 7);
}

/** The reads of four lines for m samples: the all-pass coefficient of every sample (ca, four a
    sample) and the two line values each reads (nowAt and beforeAt, four a sample, pointing into
    got or got1). */
inline __attribute__ ((always_inline)) void readLanes (const float* lines, const int* start, int lw, int lm, int m,
                                                       double* Dc, const double* dD, double* ca, double* got,
                                                       double* got1, const double*& nowAt, const double*& beforeAt)
{
    // The read delays first: the all-pass coefficient of every sample and the two line values it
    // reads.
    alignas (16) int Ns[maxRun * 4];
    Lanes D = lanesAt (Dc);
    const Lanes dd = lanesAt (dD);
    const LaneInts N0 = __builtin_convertvector (D + dd - 0.5, LaneInts);
    LaneInts moved {};
    for (int i = 0; i < m; ++i)
    {
        D += dd;
        const LaneInts N = __builtin_convertvector (D - 0.5, LaneInts);
        const Lanes d = D - __builtin_convertvector (N, Lanes);
        ov::simd::store (ca + 4 * i, (1.0 - d) / (1.0 + d));
        ov::simd::store (Ns + 4 * i, N);
        moved |= N ^ N0;
    }
    ov::simd::store (Dc, D);

    int from[4];
    bool whole = (moved[0] | moved[1] | moved[2] | moved[3]) == 0;
    for (int k = 0; k < 4; ++k)
    {
        from[k] = ((lw - N0[k]) & lm) - 1;
        whole = whole && from[k] >= 0 && from[k] + m <= lm;
    }
    nowAt = got + 4;
    beforeAt = got;
    if (whole)
    {
        // Every read delay stays on one whole sample: each line is read as one run, four
        // samples at a time, the sample before each read being the read before it.
        for (int i = 0; i <= m; i += 4)
        {
            LaneFloats a = ov::simd::load<LaneFloats> (lines + start[0] + from[0] + i);
            LaneFloats b = ov::simd::load<LaneFloats> (lines + start[1] + from[1] + i);
            LaneFloats c = ov::simd::load<LaneFloats> (lines + start[2] + from[2] + i);
            LaneFloats d = ov::simd::load<LaneFloats> (lines + start[3] + from[3] + i);
            transpose4 (a, b, c, d);
            ov::simd::store (got + 4 * i, __builtin_convertvector (a, Lanes));
            ov::simd::store (got + 4 * i + 4, __builtin_convertvector (b, Lanes));
            ov::simd::store (got + 4 * i + 8, __builtin_convertvector (c, Lanes));
            ov::simd::store (got + 4 * i + 12, __builtin_convertvector (d, Lanes));
        }
    }
    else
    {
        // A delay crosses a whole sample (or a line's end) inside the run: every read on its own.
        nowAt = got;
        beforeAt = got1;
        for (int i = 0; i < m; ++i)
            for (int k = 0; k < 4; ++k)
            {
                const int r = (lw + i - Ns[4 * i + k]) & lm;
                got[4 * i + k] = (double) lines[start[k] + r];
                got1[4 * i + k] = (double) lines[start[k] + ((r - 1) & lm)];
            }
    }
}

/** Lines in groups of four through their all-pass reads, shelves and gain for m samples, G groups
    side by side so that their sections overlap: group g's values go to out[g], 16 apart. The
    coefficients advance by their steps every sample when Glide. */
template <bool Glide, int G>
inline __attribute__ ((always_inline)) void filterLanes (int m, const double* const* ca, const double* const* nowAt,
                                                         const double* const* beforeAt, double* const* apz,
                                                         double* const* cf, const double* const* cfS,
                                                         double* const* zH, double* const* zL, double* const* out)
{
    Lanes c[G][11], cs[G][11], h[G][6], l[G][4], az[G];
    for (int g = 0; g < G; ++g)
    {
        for (int v = 0; v < 11; ++v)
        {
            c[g][v] = lanesAt (cf[g] + v * 16);
            cs[g][v] = Glide ? lanesAt (cfS[g] + v * 16) : Lanes {};
        }
        for (int k = 0; k < 6; ++k)
            h[g][k] = lanesAt (zH[g] + k * 16);
        for (int k = 0; k < 4; ++k)
            l[g][k] = lanesAt (zL[g] + k * 16);
        az[g] = lanesAt (apz[g]);
    }

    for (int i = 0; i < m; ++i)
        for (int g = 0; g < G; ++g)
        {
            Lanes y = lanesAt (ca[g] + 4 * i) * (lanesAt (nowAt[g] + 4 * i) - az[g]) + lanesAt (beforeAt[g] + 4 * i);
            az[g] = y;

            if (Glide)
                for (int v = 0; v < 11; ++v)
                    c[g][v] += cs[g][v];

            y = ov::section (c[g], h[g][0], h[g][1], y);
            y = ov::section (c[g], h[g][2], h[g][3], y);
            y = ov::section (c[g], h[g][4], h[g][5], y);
            y = ov::section (c[g] + 5, l[g][0], l[g][1], y);
            y = ov::section (c[g] + 5, l[g][2], l[g][3], y);
            ov::simd::store (out[g] + i * 16, y * c[g][10]);
        }

    for (int g = 0; g < G; ++g)
    {
        for (int v = 0; v < 11; ++v)
            ov::simd::store (cf[g] + v * 16, c[g][v]);
        for (int k = 0; k < 6; ++k)
            ov::simd::store (zH[g] + k * 16, h[g][k]);
        for (int k = 0; k < 4; ++k)
            ov::simd::store (zL[g] + k * 16, l[g][k]);
        ov::simd::store (apz[g], az[g]);
    }
}

/** Eight lines side by side: on processors with 512-bit registers one section of eight lines is
    one instruction. */
typedef double Wide __attribute__ ((vector_size (64)));

inline __attribute__ ((always_inline)) Wide wideAt (const double* p) { return ov::simd::load<Wide> (p); }

/** filterLanes with each pair of groups of four (whose reads are laid out as readLanes leaves
    them) filtered as one group of eight lines: the all-pass reads four lines at a time, the
    shelves and gain eight. ca, nowAt, beforeAt and apz name the groups of four, the rest the
    groups of eight. */
template <bool Glide>
inline __attribute__ ((always_inline)) void filterWide (int m, const double* const* ca, const double* const* nowAt,
                                                        const double* const* beforeAt, double* const* apz,
                                                        double* cf, const double* cfS, double* zH, double* zL,
                                                        double* out)
{
    Wide c[11], cs[11], h[6], l[4];
    Lanes az[2];
    for (int v = 0; v < 11; ++v)
    {
        c[v] = wideAt (cf + v * 16);
        cs[v] = Glide ? wideAt (cfS + v * 16) : Wide {};
    }
    for (int k = 0; k < 6; ++k)
        h[k] = wideAt (zH + k * 16);
    for (int k = 0; k < 4; ++k)
        l[k] = wideAt (zL + k * 16);
    az[0] = lanesAt (apz[0]);
    az[1] = lanesAt (apz[1]);

    for (int i = 0; i < m; ++i)
    {
        const Lanes ya = lanesAt (ca[0] + 4 * i) * (lanesAt (nowAt[0] + 4 * i) - az[0]) + lanesAt (beforeAt[0] + 4 * i);
        const Lanes yb = lanesAt (ca[1] + 4 * i) * (lanesAt (nowAt[1] + 4 * i) - az[1]) + lanesAt (beforeAt[1] + 4 * i);
        az[0] = ya;
        az[1] = yb;
        Wide y = __builtin_shufflevector (ya, yb, 0, 1, 2, 3, 4, 5, 6, 7);

        if (Glide)
            for (int v = 0; v < 11; ++v)
                c[v] += cs[v];

        y = ov::section (c, h[0], h[1], y);
        y = ov::section (c, h[2], h[3], y);
        y = ov::section (c, h[4], h[5], y);
        y = ov::section (c + 5, l[0], l[1], y);
        y = ov::section (c + 5, l[2], l[3], y);
        ov::simd::store (out + i * 16, y * c[10]);
    }

    for (int v = 0; v < 11; ++v)
        ov::simd::store (cf + v * 16, c[v]);
    for (int k = 0; k < 6; ++k)
        ov::simd::store (zH + k * 16, h[k]);
    for (int k = 0; k < 4; ++k)
        ov::simd::store (zL + k * 16, l[k]);
    ov::simd::store (apz[0], az[0]);
    ov::simd::store (apz[1], az[1]);
}

/** True where the eight-line filters run as single 512-bit instructions; the builds without them
    keep the four-line ones. */
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(__SANITIZE_THREAD__) \
    && ! defined(__SANITIZE_ADDRESS__)
const bool wideFilters = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                         && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw");
#else
constexpr bool wideFilters = false;
#endif

/** f (x), worked out again only when x differs from the last one kept. */
template <typename Fn>
inline double recall (Kept& kept, double x, Fn&& f)
{
    if (! (x == kept.arg))
    {
        kept.arg = x;
        kept.value = f (x);
    }
    return kept.value;
}

inline double expOf (double x) { return std::exp (x); }

/** A value's glide over a chunk: where it starts and its step per sample. */
struct ChunkGlide
{
    double start, step;
};

/** Moves value one chunk of n samples' glide towards target (straight there after a snap). */
inline ChunkGlide glideChunk (double& value, double target, int n, bool snapped, double k20) noexcept
{
    const double v0 = snapped ? target : value;
    const double v1 = ov::glide (v0, target, k20, glideSnap);
    value = v1;
    return { v0, (v1 - v0) / (double) n };
}

} // namespace

double Engine::modShape()
{
    return recall (keptMod, params[modIndex] / 100.0, [] (double x) { return std::pow (x, 1.5); });
}

double slew (double cur, double target, double k, double least, double most)
{
    const double d = target - cur;
    if (std::abs (d) <= least)
        return target;
    const double step = std::clamp (std::abs (d) * k, least, most);
    return d > 0.0 ? cur + step : cur - step;
}

void cut (double* c, bool high, double f, double fs)
{
    const ov::BiquadCoeffs b = ov::biquad (high ? ov::biquadHighPass : ov::biquadLowPass, f, 0.7071067811865476, fs);
    c[0] = b.b0;
    c[1] = b.b1;
    c[2] = b.b2;
    c[3] = b.a1;
    c[4] = b.a2;
}

Engine::Engine() : ov::fx::Processor (verb::paramCount, verb::mixIndex, verb::outIndex, verb::bypassIndex) {}

Engine::~Engine() = default;

double Engine::tailSeconds (const float* p)
{
    if (p[holdIndex] > 0.5f)
        return 60.0;
    return p[predelayIndex] / 1000.0 + 1.2 * std::clamp ((double) p[decayIndex], 0.2, 20.0) + 0.3;
}

void Engine::start()
{
    const double fs = sampleRate;

    RL = powerOfTwoFor (0.5 * fs + 64.0);
    ringL.assign ((size_t) RL, 0.0f);
    ringR.assign ((size_t) RL, 0.0f);
    rm = RL - 1;
    rw = 0;

    AL = powerOfTwoFor (0.024 * fs + 8.0);
    apb.assign ((size_t) (12 * AL), 0.0f);
    am = AL - 1;
    aw = 0;

    LL = powerOfTwoFor (0.2 * fs + 64.0);
    buf.assign ((size_t) 16 * lineStride(), 0.0f);
    lm = LL - 1;
    lw = 0;

    for (double* a : { Lt, Lc, Dc, De, dD, ph, rate, apz, s, cL, cR, bL, bR, mLen, m0, m1, m2, mQ })
        std::fill (a, a + 16, 0.0);
    std::fill (std::begin (cf), std::end (cf), 0.0);
    std::fill (std::begin (cfS), std::end (cfS), 0.0);
    std::fill (std::begin (cfE), std::end (cfE), 0.0);
    std::fill (std::begin (zH), std::end (zH), 0.0);
    std::fill (std::begin (zL), std::end (zL), 0.0);
    std::fill (std::begin (mC), std::end (mC), 0.0);
    arrived = false;
    mRt = mHr = mBs = -1.0;
    mHold = false;

    for (int j = 0; j < 16; ++j)
    {
        // Two rows of the Hadamard matrix at right angles for the outputs; left feeds the even
        // lines, right the odd ones.
        cL[j] = (bitCount (j & 5) & 1) != 0 ? -0.25 : 0.25;
        cR[j] = (bitCount (j & 10) & 1) != 0 ? -0.25 : 0.25;
        const double sign = (j & 2) != 0 ? -1.0 : 1.0;
        bL[j] = (j % 2 == 0) ? 0.25 * sign : 0.0;
        bR[j] = (j % 2 == 1) ? 0.25 * sign : 0.0;
        rate[j] = 0.31 + 0.083 * (double) ((7 * j) % 16);
        ph[j] = 2.399963 * j;
        cf[0 * 16 + j] = 1.0;
        cf[5 * 16 + j] = 1.0;
    }

    for (double* a : { eT, eC, eP, eE, eD, eG })
        std::fill (a, a + 20, 0.0);
    std::fill (std::begin (eI), std::end (eI), 0);
    std::fill (std::begin (eS), std::end (eS), 0);
    nT = 0;
    for (double* a : { cLo, cHi, dLo, dHi, cT })
        std::fill (a, a + 5, 0.0);
    std::fill (std::begin (zLo), std::end (zLo), 0.0);
    std::fill (std::begin (zHi), std::end (zHi), 0.0);
    wz[0] = wz[1] = 0.0;
    lc = 20.0;
    hc = 20000.0;

    WL = powerOfTwoFor (0.004 * fs + 16.0);
    wbL.assign ((size_t) WL, 0.0f);
    wbR.assign ((size_t) WL, 0.0f);
    wm = WL - 1;
    ww = 0;

    pdC = lateC = lateT = fP = 0.0;
    depth = wdep = wph = wdL = wdR = 0.0;
    tg = dg = 0.0;
    inG = -1.0;
    wid = 1.0;
    fade = 1.0;
    sumWet = sumIn = 0.0;
    cnt = 0;
    rtNow = 2.2;
    sizeFor = -1e9;
    flav = -1;

    configure (ov::choiceOf (params[flavourIndex], flavourCount - 1), false);
}

void Engine::configure (int index, bool soft)
{
    const auto& table = flavourTable();
    F = &table[(size_t) index];
    flav = index;
    const double fs = sampleRate;

    for (int i = 0; i < 12; ++i)
        apLen[i] = std::max (1, (int) std::lround (apBase[i] * F->apScale * fs / 1000.0));

    nT = std::min (10, (int) F->er.size());
    for (int j = 0; j < nT; ++j)
    {
        const auto& r = F->er[(size_t) j];
        const double g = r.gain * F->erGain;
        eG[j] = g * std::cos ((r.pan + 1.0) * pi / 4.0);
        eG[10 + j] = g * std::sin ((r.pan + 1.0) * pi / 4.0);
        eS[j] = r.cross ? 1 : 0;
        eS[10 + j] = r.cross ? 0 : 1;
    }

    P = ShelfPlan::make (F->fHi, F->fLo, fs);
    mRt = -1.0;
    sizeFor = -1e9;

    // Nothing has run since the last clear (the first chunk after a prepare or a reset): the
    // lines are still empty, and emptying megabytes again would only cost the audio thread.
    if (! snap)
        clear (soft);
    if (soft)
    {
        fade = 0.0;
        inG = 0.0;
    }
}

void Engine::clear (bool keepInput)
{
    if (! keepInput)
    {
        std::fill (ringL.begin(), ringL.end(), 0.0f);
        std::fill (ringR.begin(), ringR.end(), 0.0f);
    }
    std::fill (apb.begin(), apb.end(), 0.0f);
    std::fill (buf.begin(), buf.end(), 0.0f);
    std::fill (wbL.begin(), wbL.end(), 0.0f);
    std::fill (wbR.begin(), wbR.end(), 0.0f);
    std::fill (std::begin (apz), std::end (apz), 0.0);
    std::fill (std::begin (zH), std::end (zH), 0.0);
    std::fill (std::begin (zL), std::end (zL), 0.0);
    std::fill (std::begin (zLo), std::end (zLo), 0.0);
    std::fill (std::begin (zHi), std::end (zHi), 0.0);
    wz[0] = wz[1] = 0.0;
    sumWet = sumIn = act = 0.0;
    cnt = quiet = 0;
    asleep = false;
    snap = true;
}

void Engine::reset()
{
    if (F == nullptr)
        return;
    clear (false);
    fade = 1.0;
    inG = -1.0;
}

void Engine::lengths (double size)
{
    const double sc = sizeScale (size, sampleRate);
    int L[16];
    loopLengths (*F, sc, L);
    for (int j = 0; j < 16; ++j)
        Lt[j] = L[j];
    for (int j = 0; j < nT; ++j)
    {
        const double ms = F->er[(size_t) j].ms;
        eT[j] = (double) std::lround (ms * sc);
        eT[10 + j] = (double) std::lround ((ms * 1.063 + 0.37) * sc);
    }
    lateT = (double) std::lround (F->late * sc);
    sizeFor = size;
}

void Engine::run (double* left, double* right, int n)
{
    for (int off = 0; off < n; off += maxChunk)
        chunk (left + off, right + off, std::min (maxChunk, n - off));
    publish();
}

void Engine::publish()
{
    // Each value is read on its own, so plain atomic stores do: no fence on the audio thread.
    repWet.store ((float) sumWet, std::memory_order_relaxed);
    repInp.store ((float) sumIn, std::memory_order_relaxed);
    repCount.store (cnt > 0 ? (float) (2.0 * cnt) : 1.0f, std::memory_order_relaxed);
    repRt.store ((float) rtNow, std::memory_order_relaxed);
    repHold.store (params[holdIndex] > 0.5f ? 1 : 0, std::memory_order_relaxed);
    if (cnt > 48000)
    {
        sumWet = sumIn = 0.0;
        cnt = 0;
    }
}

void Engine::chunk (double* left, double* right, int n)
{
    const double fs = sampleRate;
    const double nd = (double) n;

    if (resetSums.load (std::memory_order_relaxed) != 0 && resetSums.exchange (0) != 0)
    {
        sumWet = sumIn = 0.0;
        cnt = 0;
    }

    if (asleep)
    {
        // Any bit but the sign's set in any sample wakes it.
        if (ov::silentBlock (left, n) && ov::silentBlock (right, n))
        {
            cnt += n;
            return;
        }
        asleep = false;
    }

    const int f = ov::choiceOf (params[flavourIndex], flavourCount - 1);
    if (f != flav && (fade == 0.0 || snap))
        configure (f, ! snap);

    const bool hold = params[holdIndex] > 0.5f;
    if (inG < 0.0)
        inG = hold ? 0.0 : 1.0;

    // The chunk's glide and slew rates; a snap chunk takes everything straight to its target.
    const bool snapped = snap;
    const double k20Free = 1.0 - recall (keptK20, -nd / (fs * 0.02), expOf);
    double k20 = k20Free;
    double kS = 1.0 - recall (keptKS, -nd / (fs * 0.12), expOf);
    double least = 0.002 * nd, most = 0.5 * nd;
    if (snapped)
    {
        k20 = kS = 1.0;
        least = most = 1e9;
    }

    const double fade0 = fade;
    const double fade1 = f != flav ? std::max (0.0, fade0 - nd / (fs * 0.006)) : std::min (1.0, fade0 + nd / (fs * 0.006));
    fade = fade1;

    const double size = params[sizeIndex];
    if (size != sizeFor)
        lengths (size);

    const double rt = std::clamp ((double) params[decayIndex], 0.2, 20.0);
    rtNow = rt;

    const double in0 = inG;
    const double in1 = ov::glide (in0, hold ? 0.0 : 1.0, k20Free, glideSnap);
    inG = in1;
    const double inS = (in1 - in0) / nd;

    const double loud = feed (left, right, n, snapped, kS, least, most, in0, inS);
    diffuse (n, snapped, k20);
    const double norm = loop (n, snapped, k20, kS, least, most, rt, hold);
    snap = false;
    finish (left, right, n, snapped, k20, rt, norm, fade0, fade1, in0, inS);

    // Sleep once the tail has fallen 240 dB below full level for as long as the pre-delay line.
    if (loud == 0.0 && act < 1e-24 * nd)
    {
        quiet += n;
        if (quiet > RL)
        {
            clear (false);
            asleep = true;
        }
    }
    else
        quiet = 0;
}

double Engine::feed (const double* left, const double* right, int n, bool snapped, double kS, double least,
                     double most, double in0, double inS)
{
    const double fs = sampleRate;
    const double pd = pdC = slew (pdC, (double) std::lround (params[predelayIndex] * fs / 1000.0), kS, least, most);
    const double late = lateC = slew (lateC, lateT, kS, least, most);
    const double fEnd = pd + late;
    const double fStart = snapped ? fEnd : fP;
    const double fD = (fEnd - fStart) / (double) n;
    bool moving = fD != 0.0;

    for (int side = 0; side < 2; ++side)
        for (int j = 0; j < nT; ++j)
        {
            const int t = side * 10 + j;
            eC[t] = slew (eC[t], eT[t], kS, least, most);
            const double end = pd + eC[t];
            if (snapped)
                eP[t] = end;
            if (end != eP[t])
                moving = true;
            eE[t] = end;
            eD[t] = (end - eP[t]) / (double) n;
            eI[t] = (int) end;
        }

    const float* rings[2] = { ringL.data(), ringR.data() };
    double loud = 0.0;
    double ig = in0;
    auto runFrom = [this] (const float* ring, int from, int count, auto&& use) { runFromRing (ring, RL, from, count, use); };

    if (! moving)
    {
        // Whole-sample reads: the chunk goes into the rings first (nothing reads ahead of the
        // sample it belongs to, and nothing reaches back a whole ring), then every read is a run
        // of consecutive samples, one tap at a time.
        for (int i = 0; i < n; ++i)
        {
            const double xl = left[i], xr = right[i];
            ringL[(size_t) ((rw + i) & rm)] = (float) xl;
            ringR[(size_t) ((rw + i) & rm)] = (float) xr;
            loud += xl * xl + xr * xr;
        }
        double gains[maxChunk];
        if (inS == 0.0)
            std::fill (gains, gains + n, in0);
        else
            for (int i = 0; i < n; ++i)
                gains[i] = ig += inS;

        const int fI = (int) std::floor (fEnd);
        const int from = (rw - fI) & rm;
        runFrom (ringL.data(), from, n, [&] (int i, double v) { fL[i] = v * gains[i]; });
        runFrom (ringR.data(), from, n, [&] (int i, double v) { fR[i] = v * gains[i]; });

        std::fill (eL, eL + n, 0.0);
        std::fill (eR, eR + n, 0.0);
        for (int j = 0; j < nT; ++j)
        {
            const double gl = eG[j], gr = eG[10 + j];
            runFrom (rings[eS[j]], (rw - eI[j]) & rm, n, [&] (int i, double v) { eL[i] += gl * v; });
            runFrom (rings[eS[10 + j]], (rw - eI[10 + j]) & rm, n, [&] (int i, double v) { eR[i] += gr * v; });
        }
        rw = (rw + n) & rm;
    }
    else
    {
        auto read = [this] (const float* ring, double pos) {
            const int ip = (int) pos;
            const double fr = pos - ip;
            const int r = (rw - ip) & rm;
            const int r1 = (r - 1) & rm;
            return (double) ring[r] + fr * ((double) ring[r1] - (double) ring[r]);
        };
        for (int i = 0; i < n; ++i)
        {
            const double xl = left[i], xr = right[i];
            ringL[(size_t) rw] = (float) xl;
            ringR[(size_t) rw] = (float) xr;
            loud += xl * xl + xr * xr;
            ig += inS;
            const double step = (double) (i + 1);
            const double pos = fStart + fD * step;
            fL[i] = read (rings[0], pos) * ig;
            fR[i] = read (rings[1], pos) * ig;
            double el = 0.0, er = 0.0;
            for (int j = 0; j < nT; ++j)
            {
                el += eG[j] * read (rings[eS[j]], eP[j] + eD[j] * step);
                er += eG[10 + j] * read (rings[eS[10 + j]], eP[10 + j] + eD[10 + j] * step);
            }
            eL[i] = el;
            eR[i] = er;
            rw = (rw + 1) & rm;
        }
        for (int t = 0; t < 20; ++t)
            eP[t] = eE[t];
    }

    fP = fEnd;
    sumIn += loud;
    return loud;
}

void Engine::diffuse (int n, bool snapped, double k20)
{
    const auto [dg0, step] = glideChunk (dg, params[diffusionIndex] * 0.0072, n, snapped, k20);

    double gains[maxChunk];
    if (step == 0.0)
        std::fill (gains, gains + n, dg0);
    else
    {
        double g = dg0;
        for (int i = 0; i < n; ++i)
            gains[i] = g += step;
    }

    double* feeds[2] = { fL, fR };
    for (int side = 0; side < 2; ++side)
    {
        double* x = feeds[side];
        for (int a = 0; a < F->apN; ++a)
        {
            const int sec = side * 6 + a;
            const int len = apLen[sec];
            float* mem = apb.data() + (size_t) sec * (size_t) AL;
            if (len >= n)
            {
                // Every read reaches back before this chunk: read them all, run the chunk, write it.
                double back[maxChunk];
                runFromRing (mem, AL, (aw - len) & am, n, [&back] (int i, double v) { back[i] = v; });
                float out[maxChunk];
                for (int i = 0; i < n; ++i)
                {
                    const double in = x[i];
                    const double y = back[i] - gains[i] * in;
                    const double v = in + gains[i] * y;
                    out[i] = (float) aboveFloor (v);
                    x[i] = y;
                }
                const int first = std::min (n, AL - aw);
                std::copy (out, out + first, mem + aw);
                std::copy (out + first, out + n, mem);
                continue;
            }
            int w = aw;
            for (int i = 0; i < n; ++i)
            {
                const double in = x[i];
                const double y = mem[(w - len) & am] - gains[i] * in;
                const double v = in + gains[i] * y;
                mem[w] = std::abs (v) > 1e-20 ? (float) v : 0.0f;
                x[i] = y;
                w = (w + 1) & am;
            }
        }
    }
    aw = (aw + n) & am;
}

double Engine::loop (int n, bool snapped, double k20, double kS, double least, double most, double rt, bool hold)
{
    const double fs = sampleRate;
    const double nd = (double) n;
    const double hr = recall (keptHr, params[dampingIndex] / 100.0, [] (double x) { return std::pow (0.06, x); });
    const double bass = params[bassIndex];
    const bool same = rt == mRt && hr == mHr && bass == mBs && hold == mHold;
    mRt = rt;
    mHr = hr;
    mBs = bass;
    mHold = hold;

    const double depthTarget = hold ? 0.0 : F->loopMod * 3e-4 * fs * modShape();
    depth = snapped ? depthTarget : ov::glide (depth, depthTarget, k20, glideSnap);

    // The sixteen modulation phases, and their sines four at a time.
    alignas (32) double wave[16];
    for (int j = 0; j < 16; ++j)
    {
        ph[j] += twoPi * rate[j] * nd / fs;
        if (ph[j] > twoPi)
            ph[j] -= twoPi;
    }
    if (depth > 0.0)
        for (int j = 0; j < 16; j += 4)
            sine4 (ph + j, wave + j);

    double norm = 0.0, total = 0.0;
    const double t = P.tH, u = P.tL;
    bool moved = false; // some line's filter values were made afresh
    for (int j = 0; j < 16; ++j)
    {
        Lc[j] = slew (Lc[j], Lt[j], kS, least, most);
        const double len = Lc[j];
        if (! same || len != mLen[j])
        {
            // The amounts, the filter values they give and the energy a trip keeps change only
            // with the length or a decay setting.
            const Amounts m = coefs (len, fs, rt, hr, bass, P, hold);
            m0[j] = m.m0;
            m1[j] = m.m1;
            m2[j] = m.m2;
            mLen[j] = len;
            const double q = std::exp (-2.0 * std::log (1000.0) * len / (fs * rt));
            mQ[j] = len * q / (1.0 - q) / 16.0;

            double c[11];
            const double A = std::exp (m1[j] / 2.0);
            const double sq = std::sqrt (2.0 * A) * t, t2 = t * t;
            const double dH = 1.0 / (1.0 + sq + A * t2);
            c[0] = A * (A + sq + t2) * dH;
            c[1] = 2.0 * A * (t2 - A) * dH;
            c[2] = A * (A - sq + t2) * dH;
            c[3] = 2.0 * (A * t2 - 1.0) * dH;
            c[4] = (1.0 - sq + A * t2) * dH;
            const double B = std::exp (m2[j] / 2.0);
            const double sl = std::sqrt (2.0 * B) * u, u2 = u * u;
            const double dL = 1.0 / (B + sl + u2);
            c[5] = B * (1.0 + sl + B * u2) * dL;
            c[6] = 2.0 * B * (B * u2 - 1.0) * dL;
            c[7] = B * (1.0 - sl + B * u2) * dL;
            c[8] = 2.0 * (u2 - B) * dL;
            c[9] = (B - sl + u2) * dL;
            c[10] = std::exp (m0[j]);
            for (int v = 0; v < 11; ++v)
                mC[v * 16 + j] = c[v];
            moved = true;
        }

        norm += mQ[j];
        total += len;

        const double end = depth > 0.0 ? len + depth * wave[j] : len;
        if (snapped)
            Dc[j] = end;
        De[j] = end;
        dD[j] = (end - Dc[j]) / nd;
    }

    // The filter values glide toward the ones the amounts give, all 176 in one run (a value that
    // has arrived glides onto itself with no step). Once all have arrived, and until the amounts
    // change, the run would give the same ends and zero steps again: it is skipped.
    if (snapped)
        std::copy (std::begin (mC), std::end (mC), cf);
    uint64_t stepBits = 0;
    if (snapped || moved || ! arrived)
    {
        bool all = true;
        for (int k = 0; k < 16 * 11; ++k)
        {
            cfE[k] = ov::glide (cf[k], mC[k], k20, glideSnap);
            cfS[k] = (cfE[k] - cf[k]) / nd;
            uint64_t b;
            std::memcpy (&b, cfS + k, sizeof b);
            stepBits |= b << 1; // any step but a zero one
            all = all && cfE[k] == mC[k];
        }
        arrived = all;
    }
    const bool gliding = stepBits != 0;

    // Steady settings leave every step at zero: the per-sample advance is then skipped.

    // Every read of a line reaches back at least as far as its shortest delay in this chunk, so
    // runs no longer than that read only what was written before them: each run filters the lines
    // for all its samples first, then mixes and writes them.
    double shortest = 1e9;
    for (int j = 0; j < 16; ++j)
        shortest = std::min (shortest, std::min (Dc[j], De[j]));
    const int reach = std::max (1, std::min (maxRun, (int) (shortest - 0.5) - 1));

    double energy = 0.0;
    for (int off = 0; off < n; off += reach)
        energy += lines (off, std::min (reach, n - off), gliding);

    act = energy;
    std::copy (De, De + 16, Dc);
    if (gliding)
        std::copy (std::begin (cfE), std::end (cfE), cf);
    flushValues (apz, 16);
    flushValues (zH, 16 * 3 * 2);
    flushValues (zL, 16 * 2 * 2);
    return norm / total;
}

double Engine::lines (int off, int m, bool gliding)
{
    alignas (32) double S[maxRun * 16];
    alignas (32) float W[maxRun * 16];
    const float* const mem = buf.data();
    const int stride = (int) lineStride();

    // Two groups of four lines at a time: their reads, then their filters side by side.
    constexpr int G = 2;
    alignas (32) double ca[G][maxRun * 4];
    alignas (32) double got[G][(maxRun + 4) * 4], got1[G][maxRun * 4];
    for (int o = 0; o < 16; o += 4 * G)
    {
        const double* nowAt[G];
        const double* beforeAt[G];
        const double* caAt[G];
        double* apzAt[G];
        double* cfAt[G];
        const double* cfSAt[G];
        double* zHAt[G];
        double* zLAt[G];
        double* outAt[G];
        for (int g = 0; g < G; ++g)
        {
            const int q = o + 4 * g;
            const int start[4] = { q * stride, (q + 1) * stride, (q + 2) * stride, (q + 3) * stride };
            readLanes (mem, start, lw, lm, m, Dc + q, dD + q, ca[g], got[g], got1[g], nowAt[g], beforeAt[g]);
            caAt[g] = ca[g];
            apzAt[g] = apz + q;
            cfAt[g] = cf + q;
            cfSAt[g] = cfS + q;
            zHAt[g] = zH + q;
            zLAt[g] = zL + q;
            outAt[g] = S + q;
        }
        if (wideFilters)
        {
            if (gliding)
                filterWide<true> (m, caAt, nowAt, beforeAt, apzAt, cf + o, cfS + o, zH + o, zL + o, S + o);
            else
                filterWide<false> (m, caAt, nowAt, beforeAt, apzAt, cf + o, cfS + o, zH + o, zL + o, S + o);
        }
        else if (gliding)
            filterLanes<true, G> (m, caAt, nowAt, beforeAt, apzAt, cfAt, cfSAt, zHAt, zLAt, outAt);
        else
            filterLanes<false, G> (m, caAt, nowAt, beforeAt, apzAt, cfAt, cfSAt, zHAt, zLAt, outAt);
    }

    // The matrix: the first two rounds inside each group of four lines, the last two between the
    // groups. The output taps are two of its rows, so they are read off its result. Every group of
    // four lines takes its feed alike (left into the first and third, right into the second and
    // fourth), so one feed vector serves all four.
    const Lanes bl = lanesAt (bL), br = lanesAt (bR);
    double energy = 0.0;
    for (int i = 0; i < m; ++i)
    {
        const double* v = S + i * 16;
        const Lanes a0 = hadamard4 (lanesAt (v)), a1 = hadamard4 (lanesAt (v + 4));
        const Lanes a2 = hadamard4 (lanesAt (v + 8)), a3 = hadamard4 (lanesAt (v + 12));
        const Lanes b0 = a0 + a1, b1 = a0 - a1, b2 = a2 + a3, b3 = a2 - a3;
        const Lanes h[4] = { b0 + b2, b1 + b3, b0 - b2, b1 - b3 };

        const double outL = 0.25 * h[1][1], outR = 0.25 * h[2][2];
        tL[off + i] = outL;
        tR[off + i] = outR;
        energy += outL * outL + outR * outR;

        const Lanes in = fL[off + i] * bl + fR[off + i] * br;
        for (int k = 0; k < 4; ++k)
            ov::simd::store (W + i * 16 + 4 * k, __builtin_convertvector (0.25 * h[k] + in, LaneFloats));
    }

    // The writes, four samples of four lines at a time turned back into runs along the lines.
    float* const out = buf.data();
    const int first = std::min (m, LL - lw);
    auto write = [&] (int i0, int i1, int at) {
        int i = i0;
        for (; i + 4 <= i1; i += 4, at += 4)
            for (int k = 0; k < 16; k += 4)
            {
                LaneFloats a = ov::simd::load<LaneFloats> (W + i * 16 + k);
                LaneFloats b = ov::simd::load<LaneFloats> (W + (i + 1) * 16 + k);
                LaneFloats c = ov::simd::load<LaneFloats> (W + (i + 2) * 16 + k);
                LaneFloats d = ov::simd::load<LaneFloats> (W + (i + 3) * 16 + k);
                transpose4 (a, b, c, d);
                ov::simd::store (out + (size_t) k * (size_t) stride + at, a);
                ov::simd::store (out + (size_t) (k + 1) * (size_t) stride + at, b);
                ov::simd::store (out + (size_t) (k + 2) * (size_t) stride + at, c);
                ov::simd::store (out + (size_t) (k + 3) * (size_t) stride + at, d);
            }
        for (; i < i1; ++i, ++at)
            for (int j = 0; j < 16; ++j)
                out[(size_t) j * (size_t) stride + at] = W[i * 16 + j];
    };
    write (0, first, lw);
    write (first, m, 0);
    lw = (lw + m) & lm;
    return energy;
}

void Engine::finish (double* left, double* right, int n, bool snapped, double k20, double rt, double norm,
                     double fade0, double fade1, double in0, double inS)
{
    const double fs = sampleRate;
    const double nd = (double) n;

    const auto [tg0, tgS] = glideChunk (tg, std::sqrt (F->lateLevel * std::sqrt (rt / 2.0) / norm), n, snapped, k20);
    const auto [wd0, wdS] = glideChunk (wid, params[widthIndex] / 100.0, n, snapped, k20);

    const double fadeS = (fade1 - fade0) / nd;
    const double dir = F->direct * std::sqrt (F->lateLevel);

    // Output cuts, gliding in pitch.
    const double lowCut = params[lowcutIndex], highCut = params[highcutIndex];
    // (A cut that has arrived stays: the power of 1 is 1.)
    const double kF = snapped ? 1.0 : 1.0 - recall (keptKF, -nd / (fs * 0.05), expOf);
    const double lcG = snapped ? lowCut : lowCut == lc ? lc : lc * std::pow (lowCut / lc, kF);
    const double hcG = snapped ? highCut : highCut == hc ? hc : hc * std::pow (highCut / hc, kF);
    const double lcN = std::abs (lcG - lowCut) < 0.01 ? lowCut : lcG;
    const double hcN = std::abs (hcG - highCut) < 0.5 ? highCut : hcG;
    const bool highInUse = ! (highCut >= 19900.0 && hcN > 19500.0);
    if (snapped)
    {
        cut (cLo, true, lcN, fs);
        cut (cHi, false, hcN, fs);
    }
    // A cut on its way to a new frequency moves its coefficients a step a sample over the chunk.
    const auto coefficientSteps = [&] (const double* now, double* step, bool high, double from, double to)
    {
        if (to != from && ! snapped)
        {
            cut (cT, high, to, fs);
            for (int v = 0; v < 5; ++v)
                step[v] = (cT[v] - now[v]) / nd;
        }
        else
            std::fill (step, step + 5, 0.0);
    };
    coefficientSteps (cLo, dLo, true, lc, lcN);
    coefficientSteps (cHi, dHi, false, hc, hcN);
    lc = lcN;
    hc = hcN;

    // The plate's return wobble: one sample of delay plus a slowly moving fraction of a millisecond.
    const bool wobble = F->wobble > 0.0;
    double wl0 = 0.0, wl1 = 0.0, wr0 = 0.0, wr1 = 0.0;
    if (wobble)
    {
        const double target = F->wobble * 3.5e-4 * fs * modShape();
        wdep = snapped ? target : ov::glide (wdep, target, k20, glideSnap);
        wph += twoPi * 0.9 * nd / fs;
        if (wph > twoPi)
            wph -= twoPi;
        wl1 = 1.0 + wdep * (1.0 + std::sin (wph));
        wr1 = 1.0 + wdep * (1.0 + std::sin (wph + 2.1));
        wl0 = snapped ? wl1 : wdL;
        wr0 = snapped ? wr1 : wdR;
        wdL = wl1;
        wdR = wr1;
    }

    // Cuts whose frequency stands still keep their coefficients for the whole chunk.
    const bool lowMoving = std::any_of (dLo, dLo + 5, [] (double v) { return v != 0.0; });
    const bool highMoving = std::any_of (dHi, dHi + 5, [] (double v) { return v != 0.0; });

    // Reflections, tail and direct part summed, in place of the tail.
    if (inS == 0.0 && tgS == 0.0)
        for (int i = 0; i < n; ++i)
        {
            tL[i] = eL[i] * in0 + fL[i] * dir + tL[i] * tg0;
            tR[i] = eR[i] * in0 + fR[i] * dir + tR[i] * tg0;
        }
    else
    {
        double ig = in0, g = tg0;
        for (int i = 0; i < n; ++i)
        {
            ig += inS;
            g += tgS;
            tL[i] = eL[i] * ig + fL[i] * dir + tL[i] * g;
            tR[i] = eR[i] * ig + fR[i] * dir + tR[i] * g;
        }
    }

    if (wobble)
    {
        double z0 = wz[0], z1 = wz[1];
        float* const wobL = wbL.data();
        float* const wobR = wbR.data();
        auto read = [this] (const float* ring, double D, double z) {
            const int N = (int) (D - 0.5);
            const double d = D - N;
            const int k = (ww - N) & wm;
            return (1.0 - d) / (1.0 + d) * ((double) ring[k] - z) + (double) ring[(k - 1) & wm];
        };
        for (int i = 0; i < n; ++i)
        {
            wobL[ww] = (float) tL[i];
            wobR[ww] = (float) tR[i];
            const double step = (double) (i + 1) / nd;
            tL[i] = z0 = read (wobL, wl0 + (wl1 - wl0) * step, z0);
            tR[i] = z1 = read (wobR, wr0 + (wr1 - wr0) * step, z1);
            ww = (ww + 1) & wm;
        }
        wz[0] = z0;
        wz[1] = z1;
    }

    // Width, the cuts (left and right side by side) and the flavour fade.
    const double energy = lowMoving || highMoving
                              ? outputRun<true> (n, tL, tR, left, right, cLo, cHi, dLo, dHi, zLo, zHi, wd0, wdS,
                                                 fade0, fadeS, highInUse)
                              : outputRun<false> (n, tL, tR, left, right, cLo, cHi, dLo, dHi, zLo, zHi, wd0, wdS,
                                                  fade0, fadeS, highInUse);

    // Back exactly on the designed values; a cut that did not move is on them already.
    if (lowMoving)
        cut (cLo, true, lcN, fs);
    if (highMoving)
        cut (cHi, false, hcN, fs);
    sumWet += energy;
    cnt += n;
    act += energy;
    for (double& v : zLo)
        flushValue (v);
    for (double& v : zHi)
        flushValue (v);
    flushValue (wz[0]);
    flushValue (wz[1]);

    if (! (sumWet < 1e30))
    {
        // A broken sum: start clean rather than ring on.
        clear (false);
        std::fill (left, left + n, 0.0);
        std::fill (right, right + n, 0.0);
    }
}

void Engine::reportExtra (juce::DynamicObject* out)
{
    const double count = repCount.load();
    out->setProperty ("wet", std::sqrt (repWet.load() / count));
    out->setProperty ("inp", std::sqrt (repInp.load() / count));
    out->setProperty ("rt", (double) repRt.load());
    out->setProperty ("holding", repHold.load() != 0);
    resetSums.store (1);
}

} // namespace verb
