// Four-wide values live only inside these functions and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "OvOversamplerPair.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace ov
{

/** Two consecutive samples of a pair of channels: (left, right) of one, then of the next (the
    same type as in OvAdaaPair.h). */
using PairTwice = double __attribute__ ((vector_size (32)));

namespace
{
using Buffers = OversamplerPair::Buffers;

#define OV_PAIR_INLINE inline __attribute__ ((always_inline))

template <typename V>
constexpr int stepsOf = (int) (sizeof (V) / sizeof (Pair)); // samples per vector

template <typename V>
OV_PAIR_INLINE V load (const Pair* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V>
OV_PAIR_INLINE void store (Pair* p, const V& v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

/** Sum over t < D of c[t] * (older[-t] + newer[t]), for stepsOf<V> consecutive samples: even taps
    in one sum, odd taps in another, added at the end. */
template <typename V, int D>
OV_PAIR_INLINE V fold (const double* c, const Pair* older, const Pair* newer) noexcept
{
    static_assert (D % 2 == 0);
    V a0 = c[0] * (load<V> (older) + load<V> (newer));
    V a1 = c[1] * (load<V> (older - 1) + load<V> (newer + 1));
    for (int t = 2; t < D; t += 2)
    {
        a0 += c[t] * (load<V> (older - t) + load<V> (newer + t));
        a1 += c[t + 1] * (load<V> (older - t - 1) + load<V> (newer + t + 1));
    }
    return a0 + a1;
}

/** fold() for two vectors of samples, the second stepsOf<V> samples after the first, in one
    pass over the taps: each tap is read once for both, and each window vector serves the first
    at one tap and the second two taps later. The same operations per sample as fold(). */
template <typename V, int D>
OV_PAIR_INLINE void fold2 (const double* c, const Pair* older, const Pair* newer, V& first, V& second) noexcept
{
    static_assert (D % 2 == 0);
    constexpr int w = stepsOf<V>;
    V a0 = c[0] * (load<V> (older) + load<V> (newer));
    V b0 = c[0] * (load<V> (older + w) + load<V> (newer + w));
    V a1 = c[1] * (load<V> (older - 1) + load<V> (newer + 1));
    V b1 = c[1] * (load<V> (older + w - 1) + load<V> (newer + w + 1));
    for (int t = 2; t < D; t += 2)
    {
        a0 += c[t] * (load<V> (older - t) + load<V> (newer + t));
        b0 += c[t] * (load<V> (older + w - t) + load<V> (newer + w + t));
        a1 += c[t + 1] * (load<V> (older - t - 1) + load<V> (newer + t + 1));
        b1 += c[t + 1] * (load<V> (older + w - t - 1) + load<V> (newer + w + t + 1));
    }
    first = a0 + a1;
    second = b0 + b1;
}

/** Writes the even and odd samples e, o of stepsOf<V> inputs in time order: e0 o0 (e1 o1). */
OV_PAIR_INLINE void storeInterleaved (Pair* p, const Pair& e, const Pair& o) noexcept
{
    p[0] = e;
    p[1] = o;
}

OV_PAIR_INLINE void storeInterleaved (Pair* p, const PairTwice& e, const PairTwice& o) noexcept
{
    store (p, __builtin_shufflevector (e, o, 0, 1, 4, 5));
    store (p + 2, __builtin_shufflevector (e, o, 2, 3, 6, 7));
}

constexpr int D = 36; // odd taps of the outer stage
constexpr int D2 = 8; // odd taps of the inner stage

/** The up path of n base-rate samples already in b.x: 2n samples into b.u, then 4n into b.v. */
template <typename V>
OV_PAIR_INLINE void upBody (Buffers& b, const double* H, const double* H2, int n) noexcept
{
    constexpr int w = stepsOf<V>;
    // 1x -> 2x: the even sample is the input 36 back, the odd one the filter's output.
    Pair* u = b.u + OversamplerPair::uHistory;
    int i = 0;
    for (; i + 2 * w <= n; i += 2 * w)
    {
        const Pair* c = b.x + (D - 1) + i;
        V o0, o1;
        fold2<V, D> (H, c, c + 1, o0, o1);
        storeInterleaved (u + 2 * i, load<V> (c), 2.0 * o0);
        storeInterleaved (u + 2 * (i + w), load<V> (c + w), 2.0 * o1);
    }
    for (; i < n; ++i)
    {
        const Pair* c = b.x + (D - 1) + i;
        storeInterleaved (u + 2 * i, *c, 2.0 * fold<Pair, D> (H, c, c + 1));
    }
    // 2x -> 4x, the same with the inner table.
    int j = 0;
    for (; j + 2 * w <= 2 * n; j += 2 * w)
    {
        const Pair* c = b.u + (D2 - 1) + j;
        V o0, o1;
        fold2<V, D2> (H2, c, c + 1, o0, o1);
        storeInterleaved (b.v + 2 * j, load<V> (c), 2.0 * o0);
        storeInterleaved (b.v + 2 * (j + w), load<V> (c + w), 2.0 * o1);
    }
    for (; j < 2 * n; ++j)
    {
        const Pair* c = b.u + (D2 - 1) + j;
        storeInterleaved (b.v + 2 * j, *c, 2.0 * fold<Pair, D2> (H2, c, c + 1));
    }
}

/** The down path of the 4n stage results in b.v to n base-rate samples. */
template <typename V>
OV_PAIR_INLINE void downBody (Buffers& b, const double* H, const double* H2, Pair* out, int n) noexcept
{
    constexpr int w = stepsOf<V>;
    // The stage results split by phase: even ones are read at the centre tap, odd ones by the taps.
    for (int j = 0; j < 2 * n; ++j)
    {
        b.e[OversamplerPair::eHistory + j] = b.v[2 * j];
        b.o[OversamplerPair::oHistory + j] = b.v[2 * j + 1];
    }
    // 4x -> 2x: 2x sample j is 0.5 x (even result j - 8) + the taps over the odd results around
    // it; the even 2x samples go to we, the odd ones to wo.
    Pair y2[2 * OversamplerPair::maxBlock];
    int j = 0;
    for (; j + 2 * w <= 2 * n; j += 2 * w)
    {
        const Pair* c = b.o + (D2 - 1) + j;
        V s0, s1;
        fold2<V, D2> (H2, c, c + 1, s0, s1);
        store (y2 + j, 0.5 * load<V> (b.e + j) + s0);
        store (y2 + j + w, 0.5 * load<V> (b.e + j + w) + s1);
    }
    for (; j < 2 * n; ++j)
    {
        const Pair* c = b.o + (D2 - 1) + j;
        y2[j] = 0.5 * b.e[j] + fold<Pair, D2> (H2, c, c + 1);
    }
    for (int i = 0; i < n; ++i)
    {
        b.we[OversamplerPair::weHistory + i] = y2[2 * i];
        b.wo[OversamplerPair::woHistory + i] = y2[2 * i + 1];
    }
    // 2x -> 1x likewise.
    int i = 0;
    for (; i + 2 * w <= n; i += 2 * w)
    {
        const Pair* c = b.wo + (D - 1) + i;
        V s0, s1;
        fold2<V, D> (H, c, c + 1, s0, s1);
        store (out + i, 0.5 * load<V> (b.we + i) + s0);
        store (out + i + w, 0.5 * load<V> (b.we + i + w) + s1);
    }
    for (; i < n; ++i)
    {
        const Pair* c = b.wo + (D - 1) + i;
        out[i] = 0.5 * b.we[i] + fold<Pair, D> (H, c, c + 1);
    }
}

void upAnywhere (Buffers& b, const double* H, const double* H2, int n) noexcept { upBody<Pair> (b, H, H2, n); }
void downAnywhere (Buffers& b, const double* H, const double* H2, Pair* out, int n) noexcept
{
    downBody<Pair> (b, H, H2, out, n);
}

using UpPass = void (*) (Buffers&, const double*, const double*, int) noexcept;
using DownPass = void (*) (Buffers&, const double*, const double*, Pair*, int) noexcept;

#if defined(__x86_64__)
// Two samples per instruction. Without FMA (not enabled here) the operations and their order are
// those of the two-lane build, so both give the same bits.
__attribute__ ((target ("avx2"))) void upAvx2 (Buffers& b, const double* H, const double* H2, int n) noexcept
{
    upBody<PairTwice> (b, H, H2, n);
}

__attribute__ ((target ("avx2"))) void downAvx2 (Buffers& b, const double* H, const double* H2, Pair* out, int n) noexcept
{
    downBody<PairTwice> (b, H, H2, out, n);
}

bool hasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

const bool avx2 = hasAvx2();
const UpPass upPass = avx2 ? upAvx2 : upAnywhere;
const DownPass downPass = avx2 ? downAvx2 : downAnywhere;
#else
const UpPass upPass = upAnywhere;
const DownPass downPass = downAnywhere;
#endif

#undef OV_PAIR_INLINE

/** Moves the last `keep` of the first `used` slots of a buffer to its front. */
void keepHistory (Pair* p, int used, int keep) noexcept
{
    std::copy (p + used - keep, p + used, p);
}
} // namespace

OversamplerPair::OversamplerPair()
    : H (hbCoeffs().data()), H2 (hb2Coeffs().data())
{
    reset();
}

void OversamplerPair::reset()
{
    std::memset (&b, 0, sizeof b);
    blockSize = 0;
}

Pair* OversamplerPair::up (const Pair* in, int count) noexcept
{
    const int n = blockSize = std::clamp (count, 0, maxBlock);
    std::copy (in, in + n, b.x + xHistory);
    upPass (b, H, H2, n);
    keepHistory (b.x, xHistory + n, xHistory);
    keepHistory (b.u, uHistory + 2 * n, uHistory);
    return b.v;
}

void OversamplerPair::down (Pair* out) noexcept
{
    const int n = blockSize;
    downPass (b, H, H2, out, n);
    keepHistory (b.e, eHistory + 2 * n, eHistory);
    keepHistory (b.o, oHistory + 2 * n, oHistory);
    keepHistory (b.we, weHistory + n, weHistory);
    keepHistory (b.wo, woHistory + n, woHistory);
}

} // namespace ov
