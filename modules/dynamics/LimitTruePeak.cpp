#include "LimitTruePeak.h"

#include "LimitVector.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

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
    for (int k = 0; k < (TP1 + 1) / 2; ++k)
        t.H1f[k] = (float) t.H1[k];
    for (int k = 0; k < (TP2 + 1) / 2; ++k)
        t.H2f[k] = (float) t.H2[k];
    for (int k = 0; k < (TP3 + 1) / 2; ++k)
        t.H3f[k] = (float) t.H3[k];
    for (int k = 0; k < TOPN; ++k)
        t.TOPHf[k] = (float) t.TOPH[k];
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

namespace
{
/** The parabola step for the middle point b of three magnitudes: the top of the parabola
    through them where b is a local top, else b itself. */
template <typename T>
inline typename Vec<T>::type top (typename Vec<T>::type a, typename Vec<T>::type b, typename Vec<T>::type c) noexcept
{
    using VT = typename Vec<T>::type;
    // Strictly below zero, short of the smallest numbers of the type.
    constexpr T below = sizeof (T) == sizeof (double) ? (T) -1e-300 : (T) -1e-37;
    const VT d = a - (T) 2 * b + c;
    const VT e = a - c;
    const VT t = b - e * e / ((T) 8 * d);
    return ((b >= a) & (b >= c) & (d < below)) ? t : b;
}

template <typename T> const T* h1Of (const TpTables& t) noexcept;
template <typename T> const T* h2Of (const TpTables& t) noexcept;
template <typename T> const T* h3Of (const TpTables& t) noexcept;
template <> const double* h1Of<double> (const TpTables& t) noexcept { return t.H1; }
template <> const double* h2Of<double> (const TpTables& t) noexcept { return t.H2; }
template <> const double* h3Of<double> (const TpTables& t) noexcept { return t.H3; }
template <> const float* h1Of<float> (const TpTables& t) noexcept { return t.H1f; }
template <> const float* h2Of<float> (const TpTables& t) noexcept { return t.H2f; }
template <> const float* h3Of<float> (const TpTables& t) noexcept { return t.H3f; }

#define LIMIT_STAGE_INLINE __attribute__ ((always_inline)) inline

/** The folded sums of a symmetric filter for four vectors of outputs at once: each a_v takes
    h[k] x (nr[vL - k] + fr[vL + k]) for k from 0 up to K, in that order. */
template <typename W, typename T, typename V>
LIMIT_STAGE_INLINE void foldedFour (const T* h, int K, const T* nr, const T* fr, V& a0, V& a1, V& a2, V& a3) noexcept
{
    constexpr int L = W::lanes;
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k)
    {
        const V t = W::splat (h[k]);
        a0 += t * (W::ld (nr - k) + W::ld (fr + k));
        a1 += t * (W::ld (nr + L - k) + W::ld (fr + L + k));
        a2 += t * (W::ld (nr + 2 * L - k) + W::ld (fr + 2 * L + k));
        a3 += t * (W::ld (nr + 3 * L - k) + W::ld (fr + 3 * L + k));
    }
}

/** 1x -> 2x. e0: the filtered point half way between the samples 64 and 63 back (64 mirrored
    pairs of taps); e1: the sample 63 back. Four vectors of outputs at a time, four sums in
    flight. x1[-k] is the sample k back of the block's first. */
template <typename T>
LIMIT_STAGE_INLINE void upTo2x (const T* H1, const T* x1, T* e0, T* e1, int nBig, int nOne) noexcept
{
    using W = Vec<T>;
    using VT = typename W::type;
    constexpr int L = W::lanes;
    constexpr int B1 = PeakOf<T>::back1;
    for (int i = 0; i < nBig; i += 4 * L)
    {
        const T* nr = x1 + i;       // nr[-k]: the sample k back
        const T* fr = x1 + i - B1;  // fr[k]: the sample 127 - k back
        VT a0 {}, a1 {}, a2 {}, a3 {};
        foldedFour<W> (H1, 64, nr, fr, a0, a1, a2, a3);
        W::st (e0 + i, a0);
        W::st (e0 + i + L, a1);
        W::st (e0 + i + 2 * L, a2);
        W::st (e0 + i + 3 * L, a3);
    }
    for (int i = 0; i < nOne; i += L)
        W::st (e1 + i, W::ld (x1 + i - 63));
}

/** 2x -> 4x, by phase: the 2x stream runs e0, e1 in turn, so the eight taps fall four on each
    phase. q0 and q2 are the filtered points after e0 and e1; q1 and q3 the copies three 2x
    points back. */
template <typename T>
LIMIT_STAGE_INLINE void upTo4x (const T* H2, const T* e0, const T* e1, T* q0, T* q1, T* q2, T* q3, int nOne) noexcept
{
    using W = Vec<T>;
    using VT = typename W::type;
    constexpr int L = W::lanes;
    const VT c0 = W::splat (H2[0]), c1 = W::splat (H2[1]), c2 = W::splat (H2[2]), c3 = W::splat (H2[3]);
    for (int i = 0; i < nOne; i += L)
    {
        const T* E0 = e0 + i; // E0[-j]: e0 j samples back
        const T* E1 = e1 + i;
        const VT e00 = W::ld (E0), e01 = W::ld (E0 - 1), e02 = W::ld (E0 - 2), e03 = W::ld (E0 - 3);
        const VT e10 = W::ld (E1), e11 = W::ld (E1 - 1), e12 = W::ld (E1 - 2), e13 = W::ld (E1 - 3),
                 e14 = W::ld (E1 - 4);
        W::st (q0 + i, c0 * (e00 + e14) + c1 * (e11 + e03) + c2 * (e01 + e13) + c3 * (e12 + e02));
        W::st (q1 + i, e12);
        W::st (q2 + i, c0 * (e10 + e03) + c1 * (e00 + e13) + c2 * (e11 + e02) + c3 * (e01 + e12));
        W::st (q3 + i, e01);
    }
}

/** 4x -> 8x and the tops. The 4x stream runs q0..q3 in turn; each 4x point gives a filtered
    point (six taps, three mirrored pairs) and the copy two 4x points back: the eight points
    p0..p7 of a sample, in time order. Their magnitudes go through the parabola step together
    with the last two points of the sample before, made again from the 4x history (the same
    sums of the same values, so the same numbers) rather than read back from memory. */
template <typename T>
LIMIT_STAGE_INLINE void topsAt8x (const T* H3, const T* q0, const T* q1, const T* q2, const T* q3, T* got, int nOne) noexcept
{
    using W = Vec<T>;
    using VT = typename W::type;
    constexpr int L = W::lanes;
    const VT c0 = W::splat (H3[0]), c1 = W::splat (H3[1]), c2 = W::splat (H3[2]);
    for (int i = 0; i < nOne; i += L)
    {
        const VT a00 = W::ld (q0 + i), a01 = W::ld (q0 + i - 1);
        const VT a10 = W::ld (q1 + i), a11 = W::ld (q1 + i - 1);
        const VT a20 = W::ld (q2 + i), a21 = W::ld (q2 + i - 1), a22 = W::ld (q2 + i - 2);
        const VT a30 = W::ld (q3 + i), a31 = W::ld (q3 + i - 1), a32 = W::ld (q3 + i - 2);

        const VT b6 = W::abs (c0 * (a31 + a22) + c1 * (a21 + a32) + c2 * (a11 + a01));
        const VT b7 = W::abs (a11);
        const VT p0 = W::abs (c0 * (a00 + a32) + c1 * (a31 + a01) + c2 * (a21 + a11));
        const VT p1 = W::abs (a21);
        const VT p2 = W::abs (c0 * (a10 + a01) + c1 * (a00 + a11) + c2 * (a31 + a21));
        const VT p3 = W::abs (a31);
        const VT p4 = W::abs (c0 * (a20 + a11) + c1 * (a10 + a21) + c2 * (a00 + a31));
        const VT p5 = W::abs (a00);
        const VT p6 = W::abs (c0 * (a30 + a21) + c1 * (a20 + a31) + c2 * (a10 + a00));
        const VT p7 = W::abs (a10);

        VT r = W::max (p7, top<T> (b6, b7, p0));
        r = W::max (r, top<T> (b7, p0, p1));
        r = W::max (r, top<T> (p0, p1, p2));
        r = W::max (r, top<T> (p1, p2, p3));
        r = W::max (r, top<T> (p2, p3, p4));
        r = W::max (r, top<T> (p3, p4, p5));
        r = W::max (r, top<T> (p4, p5, p6));
        r = W::max (r, top<T> (p5, p6, p7));
        W::st (got + i, r);
    }
}

/** One block of at most maxBlock samples through the measure; built into each vector clone. */
template <typename T, typename In>
LIMIT_STAGE_INLINE void peakBody (PeakOf<T>& s, const TpTables& tables, const In* x, int n, double* out) noexcept
{
    using P = PeakOf<T>;
    constexpr int L = Vec<T>::lanes;
    constexpr int B1 = P::back1, B2 = P::back2, B4 = P::back4;
    constexpr int room = P::maxBlock + P::slack;

    if (s.at + n > P::span)
    {
        // Move what the next block reaches back for to the start of each history.
        std::copy (s.x1 + s.at, s.x1 + s.at + B1, s.x1);
        std::copy (s.e0 + s.at, s.e0 + s.at + B2, s.e0);
        std::copy (s.e1 + s.at, s.e1 + s.at + B2, s.e1);
        for (T* q : { s.q0, s.q1, s.q2, s.q3 })
            std::copy (q + s.at, q + s.at + B4, q);
        s.at = 0;
    }
    T* const x1 = s.x1 + s.at + B1; // x1[-k]: the sample k back of the block's first
    T* const e0 = s.e0 + s.at + B2;
    T* const e1 = s.e1 + s.at + B2;
    T* const q0 = s.q0 + s.at + B4;
    T* const q1 = s.q1 + s.at + B4;
    T* const q2 = s.q2 + s.at + B4;
    T* const q3 = s.q3 + s.at + B4;
    s.at += n;

    const int nBig = (n + 4 * L - 1) / (4 * L) * (4 * L);
    const int nOne = (n + L - 1) / L * L;
    for (int i = 0; i < n; ++i)
        x1[i] = (T) x[i];

    upTo2x<T> (h1Of<T> (tables), x1, e0, e1, nBig, nOne);
    upTo4x<T> (h2Of<T> (tables), e0, e1, q0, q1, q2, q3, nOne);
    alignas (64) T got[room];
    topsAt8x<T> (h3Of<T> (tables), q0, q1, q2, q3, got, nOne);

    // The last two points, which the next block starts from.
    const T* H3 = h3Of<T> (tables);
    const int e = n - 1;
    s.pa = std::abs (H3[0] * (q3[e] + q2[e - 1]) + H3[1] * (q2[e] + q3[e - 1]) + H3[2] * (q1[e] + q0[e]));
    s.pb = std::abs (q1[e]);
    for (int i = 0; i < n; ++i)
        out[i] = (double) got[i];
}

/** The pass for each precision of the measure and each sample type in, each built for the
    targets the vector passes are. */
template <typename T, typename In>
LIMIT_VECTOR_CLONES void peakPass (PeakOf<T>& s, const TpTables& t, const In* x, int n, double* out) noexcept
{
    peakBody (s, t, x, n, out);
}

LIMIT_VECTOR_CLONES
void topPass (const float* TOPH, const float* x, int n, float* h, float* rest) noexcept
{
    using W = Vec<float>;
    using V = W::type;
    constexpr int L = W::lanes;
    constexpr int room = PeakF::maxBlock + PeakF::slack;
    const int nBig = (n + 4 * L - 1) / (4 * L) * (4 * L);
    alignas (64) float hv[room], rv[room];
    for (int i = 0; i < nBig; i += 4 * L)
    {
        const float* nr = x + i;            // nr[-j]: the sample j back
        const float* fr = x + i - 2 * TOPD; // fr[j]: the sample 64 - j back
        const V hc = W::splat (TOPH[TOPD]);
        V a0 = hc * W::ld (nr - TOPD), a1 = hc * W::ld (nr + L - TOPD), a2 = hc * W::ld (nr + 2 * L - TOPD),
          a3 = hc * W::ld (nr + 3 * L - TOPD);
        foldedFour<W> (TOPH, TOPD, nr, fr, a0, a1, a2, a3);
        W::st (hv + i, a0);
        W::st (hv + i + L, a1);
        W::st (hv + i + 2 * L, a2);
        W::st (hv + i + 3 * L, a3);
        W::st (rv + i, W::ld (nr - TOPD) - a0);
        W::st (rv + i + L, W::ld (nr + L - TOPD) - a1);
        W::st (rv + i + 2 * L, W::ld (nr + 2 * L - TOPD) - a2);
        W::st (rv + i + 3 * L, W::ld (nr + 3 * L - TOPD) - a3);
    }
    std::copy (hv, hv + n, h);
    std::copy (rv, rv + n, rest);
}
#undef LIMIT_STAGE_INLINE

} // namespace

template <typename T>
PeakOf<T>::PeakOf() : tables (&tpTables())
{
    clear();
}

template <typename T>
void PeakOf<T>::clear() noexcept
{
    for (T* r : { x1 })
        std::fill (r, r + back1 + span + slack, (T) 0);
    for (T* r : { e0, e1 })
        std::fill (r, r + back2 + span + slack, (T) 0);
    for (T* r : { q0, q1, q2, q3 })
        std::fill (r, r + back4 + span + slack, (T) 0);
    pa = pb = 0;
    at = 0;
}

template <typename T>
bool PeakOf<T>::atRest() const noexcept
{
    const auto zero = [] (const T* from, int count) {
        return std::all_of (from, from + count, [] (T v) { return v == (T) 0; });
    };
    // The next block reaches back from at: back1 samples at 1x, back2 and back4 at the others.
    return pa == (T) 0 && pb == (T) 0 && zero (x1 + at, back1) && zero (e0 + at, back2) && zero (e1 + at, back2)
           && zero (q0 + at, back4) && zero (q1 + at, back4) && zero (q2 + at, back4) && zero (q3 + at, back4);
}

template <typename T>
template <typename In>
void PeakOf<T>::pass (const In* x, int n, double* out) noexcept
{
    peakPass (*this, *tables, x, n, out);
}

template <typename T>
double PeakOf<T>::run (double x) noexcept
{
    double out = 0.0;
    pass (&x, 1, &out);
    return out;
}

template <typename T>
template <typename In>
void PeakOf<T>::runBlocks (const In* x, int n, double* out) noexcept
{
    for (int off = 0; off < n; off += maxBlock)
        pass (x + off, std::min (maxBlock, n - off), out + off);
}

template <typename T>
template <typename In>
double PeakOf<T>::maxOfBlocks (const In* x, int n) noexcept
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

template <typename T>
void PeakOf<T>::run (const double* x, int n, double* out) noexcept { runBlocks (x, n, out); }
template <typename T>
void PeakOf<T>::run (const float* x, int n, double* out) noexcept { runBlocks (x, n, out); }
template <typename T>
double PeakOf<T>::runMax (const double* x, int n) noexcept { return maxOfBlocks (x, n); }
template <typename T>
double PeakOf<T>::runMax (const float* x, int n) noexcept { return maxOfBlocks (x, n); }

template class PeakOf<double>;
template class PeakOf<float>;

void topBand (const float* x, int n, float* h, float* rest) noexcept
{
    const float* H = tpTables().TOPHf;
    for (int off = 0; off < n; off += PeakF::maxBlock)
    {
        const int k = std::min (PeakF::maxBlock, n - off);
        topPass (H, x + off, k, h + off, rest + off);
    }
}

} // namespace limit
