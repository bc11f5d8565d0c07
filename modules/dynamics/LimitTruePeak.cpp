#include "LimitTruePeak.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace limit
{

namespace
{
constexpr double pi = 3.14159265358979323846;

TpTables makeTables()
{
    TpTables t {};
    halfTaps (TP1, TPB, t.H1);
    halfTaps (TP2, TPB, t.H2);
    halfTaps (TP3, TPB, t.H3);
    topTaps (t.TOPH);
    return t;
}
} // namespace

double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        const double r = x / (2.0 * k);
        term *= r * r;
        sum += term;
    }
    return sum;
}

void halfTaps (int N, double beta, double* out)
{
    const double c = (N - 1) / 2.0;
    const int K = (N + 1) / 2;
    const double i0b = besselI0 (beta);
    double sum = 0.0;
    for (int k = 0; k < K; ++k)
    {
        const double x = 2.0 * k - c;
        const double r = x / c;
        out[k] = std::sin (pi * x / 2.0) / (pi * x) * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0b;
        sum += out[k];
    }
    for (int k = 0; k < K; ++k)
        out[k] /= sum;
}

void topTaps (double* out)
{
    const double fc = (TOPE + TOPS) / 2.0;
    const double i0b = besselI0 (TOPB);
    double sum = 0.0;
    for (int k = 0; k < TOPN; ++k)
    {
        const double x = k - TOPD;
        const double r = x / (TOPD + 1);
        const double wk = besselI0 (TOPB * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0b;
        out[k] = (k == TOPD ? 2.0 * fc : std::sin (2.0 * pi * fc * x) / (pi * x)) * wk;
        sum += out[k];
    }
    for (int k = 0; k < TOPN; ++k)
    {
        out[k] /= sum;
        if (((k - TOPD) & 1) != 0)
            out[k] = -out[k];
    }
}

const TpTables& tpTables()
{
    static const TpTables tables = makeTables();
    return tables;
}

// The block passes work on groups of four doubles. GCC's vector types lower to whatever the
// target has; the passes are built twice, for AVX2 with FMA and for the plain x86-64 baseline,
// and the loader picks the one the processor runs.
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__)
 #define LIMIT_VECTOR_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define LIMIT_VECTOR_CLONES
#endif

// The vector helpers never cross a call boundary of another object (GCC reports the AVX
// calling convention of their clones, which nothing outside this file sees; the warning is
// given at the end of the file, so it stays off to the end).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
typedef double V __attribute__ ((vector_size (32)));

inline V ld (const double* p) noexcept
{
    V v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

inline void st (double* p, V v) noexcept { __builtin_memcpy (p, &v, sizeof v); }
inline V splat (double x) noexcept { return V { x, x, x, x }; }
inline V vabs (V x) noexcept { return x < 0.0 ? -x : x; }
inline V vmax (V a, V b) noexcept { return a > b ? a : b; }

/** The parabola step for the middle point b of three magnitudes: the top of the parabola
    through them where b is a local top, else b itself. */
inline V top (V a, V b, V c) noexcept
{
    const V d = a - 2.0 * b + c;
    const V e = a - c;
    const V t = b - e * e / (8.0 * d);
    return (b >= a) & (b >= c) & (d < -1e-300) ? t : b;
}

constexpr int B1 = Peak::back1, B2 = Peak::back2, B4 = Peak::back4;
constexpr int room = Peak::maxBlock + Peak::slack;

LIMIT_VECTOR_CLONES
void peakPass (Peak& s, const TpTables& T, const double* x, int n, double* out) noexcept
{
    const int n16 = (n + 15) & ~15;
    const int n4 = (n + 3) & ~3;
    std::copy (x, x + n, s.x1 + B1);

    // 1x -> 2x. e0: the filtered point half way between the samples 64 and 63 back (64 mirrored
    // pairs of taps); e1: the sample 63 back. Sixteen outputs at a time, four sums in flight.
    for (int i = 0; i < n16; i += 16)
    {
        const double* nr = s.x1 + B1 + i; // nr[-k]: the sample k back
        const double* fr = s.x1 + i;      // fr[k]: the sample 127 - k back
        V a0 {}, a1 {}, a2 {}, a3 {};
        for (int k = 0; k < 64; ++k)
        {
            const V h = splat (T.H1[k]);
            a0 += h * (ld (nr - k) + ld (fr + k));
            a1 += h * (ld (nr + 4 - k) + ld (fr + 4 + k));
            a2 += h * (ld (nr + 8 - k) + ld (fr + 8 + k));
            a3 += h * (ld (nr + 12 - k) + ld (fr + 12 + k));
        }
        st (s.e0 + B2 + i, a0);
        st (s.e0 + B2 + i + 4, a1);
        st (s.e0 + B2 + i + 8, a2);
        st (s.e0 + B2 + i + 12, a3);
    }
    for (int i = 0; i < n4; i += 4)
        st (s.e1 + B2 + i, ld (s.x1 + B1 + i - 63));

    // 2x -> 4x, by phase: the 2x stream runs e0, e1 in turn, so the eight taps fall four on
    // each phase. q0 and q2 are the filtered points after e0 and e1; q1 and q3 the copies
    // three 2x points back.
    {
        const V c0 = splat (T.H2[0]), c1 = splat (T.H2[1]), c2 = splat (T.H2[2]), c3 = splat (T.H2[3]);
        for (int i = 0; i < n4; i += 4)
        {
            const double* E0 = s.e0 + B2 + i; // E0[-j]: e0 j samples back
            const double* E1 = s.e1 + B2 + i;
            const V e00 = ld (E0), e01 = ld (E0 - 1), e02 = ld (E0 - 2), e03 = ld (E0 - 3);
            const V e10 = ld (E1), e11 = ld (E1 - 1), e12 = ld (E1 - 2), e13 = ld (E1 - 3), e14 = ld (E1 - 4);
            st (s.q0 + B4 + i, c0 * (e00 + e14) + c1 * (e11 + e03) + c2 * (e01 + e13) + c3 * (e12 + e02));
            st (s.q1 + B4 + i, e12);
            st (s.q2 + B4 + i, c0 * (e10 + e03) + c1 * (e00 + e13) + c2 * (e11 + e02) + c3 * (e01 + e12));
            st (s.q3 + B4 + i, e01);
        }
    }

    // 4x -> 8x and the tops. The 4x stream runs q0..q3 in turn; each 4x point gives a filtered
    // point (six taps, three mirrored pairs) and the copy two 4x points back: the eight points
    // p0..p7 of a sample, in time order. Their magnitudes go through the parabola step with the
    // two last points of the sample before (pa, pb carried from the previous block).
    alignas (64) double m6[room + 1], m7[room + 1], got[room];
    m6[0] = s.pa;
    m7[0] = s.pb;
    {
        const V c0 = splat (T.H3[0]), c1 = splat (T.H3[1]), c2 = splat (T.H3[2]);
        for (int i = 0; i < n4; i += 4)
        {
            const V a00 = ld (s.q0 + B4 + i), a01 = ld (s.q0 + B4 + i - 1);
            const V a10 = ld (s.q1 + B4 + i), a11 = ld (s.q1 + B4 + i - 1);
            const V a20 = ld (s.q2 + B4 + i), a21 = ld (s.q2 + B4 + i - 1);
            const V a30 = ld (s.q3 + B4 + i), a31 = ld (s.q3 + B4 + i - 1), a32 = ld (s.q3 + B4 + i - 2);

            const V p0 = vabs (c0 * (a00 + a32) + c1 * (a31 + a01) + c2 * (a21 + a11));
            const V p1 = vabs (a21);
            const V p2 = vabs (c0 * (a10 + a01) + c1 * (a00 + a11) + c2 * (a31 + a21));
            const V p3 = vabs (a31);
            const V p4 = vabs (c0 * (a20 + a11) + c1 * (a10 + a21) + c2 * (a00 + a31));
            const V p5 = vabs (a00);
            const V p6 = vabs (c0 * (a30 + a21) + c1 * (a20 + a31) + c2 * (a10 + a00));
            const V p7 = vabs (a10);
            st (m6 + 1 + i, p6);
            st (m7 + 1 + i, p7);

            const V b6 = ld (m6 + i), b7 = ld (m7 + i); // the sample before's last two points
            V r = vmax (p7, top (b6, b7, p0));
            r = vmax (r, top (b7, p0, p1));
            r = vmax (r, top (p0, p1, p2));
            r = vmax (r, top (p1, p2, p3));
            r = vmax (r, top (p2, p3, p4));
            r = vmax (r, top (p3, p4, p5));
            r = vmax (r, top (p4, p5, p6));
            r = vmax (r, top (p5, p6, p7));
            st (got + i, r);
        }
    }
    std::copy (got, got + n, out);
    s.pa = m6[n];
    s.pb = m7[n];

    // Keep what the next block reaches back for.
    std::copy (s.x1 + n, s.x1 + n + B1, s.x1);
    std::copy (s.e0 + n, s.e0 + n + B2, s.e0);
    std::copy (s.e1 + n, s.e1 + n + B2, s.e1);
    for (double* q : { s.q0, s.q1, s.q2, s.q3 })
        std::copy (q + n, q + n + B4, q);
}

LIMIT_VECTOR_CLONES
void topPass (const double* TOPH, const double* x, int n, double* h, double* rest) noexcept
{
    const int n16 = (n + 15) & ~15;
    alignas (64) double hv[room], rv[room];
    for (int i = 0; i < n16; i += 16)
    {
        const double* nr = x + i;           // nr[-j]: the sample j back
        const double* fr = x + i - 2 * TOPD; // fr[j]: the sample 64 - j back
        const V hc = splat (TOPH[TOPD]);
        V a0 = hc * ld (nr - TOPD), a1 = hc * ld (nr + 4 - TOPD), a2 = hc * ld (nr + 8 - TOPD), a3 = hc * ld (nr + 12 - TOPD);
        for (int j = 0; j < TOPD; ++j)
        {
            const V t = splat (TOPH[j]);
            a0 += t * (ld (nr - j) + ld (fr + j));
            a1 += t * (ld (nr + 4 - j) + ld (fr + 4 + j));
            a2 += t * (ld (nr + 8 - j) + ld (fr + 8 + j));
            a3 += t * (ld (nr + 12 - j) + ld (fr + 12 + j));
        }
        st (hv + i, a0);
        st (hv + i + 4, a1);
        st (hv + i + 8, a2);
        st (hv + i + 12, a3);
        st (rv + i, ld (nr - TOPD) - a0);
        st (rv + i + 4, ld (nr + 4 - TOPD) - a1);
        st (rv + i + 8, ld (nr + 8 - TOPD) - a2);
        st (rv + i + 12, ld (nr + 12 - TOPD) - a3);
    }
    std::copy (hv, hv + n, h);
    std::copy (rv, rv + n, rest);
}
} // namespace

Peak::Peak() : tables (&tpTables())
{
    clear();
}

void Peak::clear() noexcept
{
    std::fill (std::begin (x1), std::end (x1), 0.0);
    for (double* r : { e0, e1 })
        std::fill (r, r + back2 + maxBlock + slack, 0.0);
    for (double* r : { q0, q1, q2, q3 })
        std::fill (r, r + back4 + maxBlock + slack, 0.0);
    pa = pb = 0.0;
}

void Peak::pass (const double* x, int n, double* out) noexcept
{
    peakPass (*this, *tables, x, n, out);
}

double Peak::run (double x) noexcept
{
    double out = 0.0;
    pass (&x, 1, &out);
    return out;
}

void Peak::run (const double* x, int n, double* out) noexcept
{
    for (int off = 0; off < n; off += maxBlock)
        pass (x + off, std::min (maxBlock, n - off), out + off);
}

double Peak::runMax (const double* x, int n) noexcept
{
    double got[maxBlock];
    double m = 0.0;
    for (int off = 0; off < n; off += maxBlock)
    {
        const int k = std::min (maxBlock, n - off);
        pass (x + off, k, got);
        for (int i = 0; i < k; ++i)
            m = std::max (m, got[i]);
    }
    return m;
}

void topBand (const double* x, int n, double* h, double* rest) noexcept
{
    const double* H = tpTables().TOPH;
    for (int off = 0; off < n; off += Peak::maxBlock)
    {
        const int k = std::min (Peak::maxBlock, n - off);
        topPass (H, x + off, k, h + off, rest + off);
    }
}

} // namespace limit
