// Four-wide values live only inside the AVX2 builds of the filter passes and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "OvOversamplerMorePair.h"

#include "OvAdaaPair.h"
#include "OvHalfband.h"
#include "OvVectorAccess.h"

#include <algorithm>
#include <cstring>

namespace ov
{

namespace
{
#define OV_MORE_INLINE inline __attribute__ ((always_inline))
#define OV_MORE_INLINE_LAMBDA __attribute__ ((always_inline))

using simd::load;
using simd::store;

constexpr int D3 = 6;

/** The folded sum of the six odd taps h around c[0], c[1] (c[-t] + c[1 + t] for tap t), for
    one sample (V = Pair) or two consecutive ones (V = PairTwice), summed in OversamplerMore's
    order (ov::Folded), so that both give the same bits. */
template <typename V>
OV_MORE_INLINE V fold (const double* h, const Pair* c) noexcept
{
    V a0 = h[0] * (load<V> (c) + load<V> (c + 1));
    const V a1 = h[1] * (load<V> (c - 1) + load<V> (c + 2));
    const V a2 = h[2] * (load<V> (c - 2) + load<V> (c + 3));
    const V a3 = h[3] * (load<V> (c - 3) + load<V> (c + 4));
    a0 += h[4] * (load<V> (c - 4) + load<V> (c + 5));
    return ((a0 + a1) + (a2 + a3)) + h[5] * (load<V> (c - 5) + load<V> (c + 6));
}

/** Input i at x[2 D3 - 1 + i]: its even sample (the input D3 back) and odd one into v. */
template <typename V>
OV_MORE_INLINE void upBody (const double* h, const Pair* x, Pair* v, int n) noexcept
{
    constexpr int w = (int) (sizeof (V) / sizeof (Pair));
    const auto put = [v, x] (int at, const V& odd) OV_MORE_INLINE_LAMBDA {
        const Pair* c = x + (D3 - 1) + at;
        for (int s = 0; s < w; ++s)
        {
            v[2 * (at + s)] = c[s];
            v[2 * (at + s) + 1] = Pair { odd[2 * s], odd[2 * s + 1] };
        }
    };
    int i = 0;
    // Two vectors of inputs a step: most of the second's window is the first's, and each of
    // those samples is read once for both (the sums themselves are those of one at a time).
    for (; i + 2 * w <= n; i += 2 * w)
    {
        const Pair* c = x + (D3 - 1) + i;
        const V odd0 = 2.0 * fold<V> (h, c);
        const V odd1 = 2.0 * fold<V> (h, c + w);
        put (i, odd0);
        put (i + w, odd1);
    }
    for (; i + w <= n; i += w)
        put (i, 2.0 * fold<V> (h, x + (D3 - 1) + i));
    for (; i < n; ++i)
    {
        const Pair* c = x + (D3 - 1) + i;
        v[2 * i] = c[0];
        v[2 * i + 1] = 2.0 * fold<Pair> (h, c);
    }
}

/** Result i: half the even result D3 back and the odd results of inputs i - 12 .. i - 1, the
    odd result of input i at o[2 D3 + i], the even at e[D3 + i]. */
template <typename V>
OV_MORE_INLINE void downBody (const double* h, const Pair* e, const Pair* o, Pair* out, int n) noexcept
{
    constexpr int w = (int) (sizeof (V) / sizeof (Pair));
    int i = 0;
    for (; i + 2 * w <= n; i += 2 * w)
    {
        // As in the up path, two vectors of results on one read of their shared window.
        const V y0 = 0.5 * load<V> (e + i) + fold<V> (h, o + 2 * D3 + i - D3 - 1);
        const V y1 = 0.5 * load<V> (e + i + w) + fold<V> (h, o + 2 * D3 + i + w - D3 - 1);
        store (out + i, y0);
        store (out + i + w, y1);
    }
    for (; i + w <= n; i += w)
        store (out + i, 0.5 * load<V> (e + i) + fold<V> (h, o + 2 * D3 + i - D3 - 1));
    for (; i < n; ++i)
        out[i] = 0.5 * e[i] + fold<Pair> (h, o + 2 * D3 + i - D3 - 1);
}

using UpPass = void (*) (const double*, const Pair*, Pair*, int) noexcept;
using DownPass = void (*) (const double*, const Pair*, const Pair*, Pair*, int) noexcept;

void upAnywhere (const double* h, const Pair* x, Pair* v, int n) noexcept { upBody<Pair> (h, x, v, n); }
void downAnywhere (const double* h, const Pair* e, const Pair* o, Pair* out, int n) noexcept
{
    downBody<Pair> (h, e, o, out, n);
}

#if defined(__x86_64__)
// Two samples per instruction, each tap's multiply and add fused (within rounding of the two-lane
// build).
__attribute__ ((target ("avx2,fma"))) void upAvx2 (const double* h, const Pair* x, Pair* v, int n) noexcept
{
    upBody<PairTwice> (h, x, v, n);
}

__attribute__ ((target ("avx2,fma"))) void downAvx2 (const double* h, const Pair* e, const Pair* o, Pair* out, int n) noexcept
{
    downBody<PairTwice> (h, e, o, out, n);
}

const bool fused = simd::hasFusedAvx2();
const UpPass upPass = fused ? upAvx2 : upAnywhere;
const DownPass downPass = fused ? downAvx2 : downAnywhere;
#else
const UpPass upPass = upAnywhere;
const DownPass downPass = downAnywhere;
#endif

#undef OV_MORE_INLINE
#undef OV_MORE_INLINE_LAMBDA
} // namespace

OversamplerMorePair::OversamplerMorePair()
    : H3 (hb3Coeffs().data())
{
    reset();
}

void OversamplerMorePair::reset()
{
    std::memset (x, 0, sizeof x);
    std::memset (v, 0, sizeof v);
    std::memset (e, 0, sizeof e);
    std::memset (o, 0, sizeof o);
    blockSize = 0;
}

Pair* OversamplerMorePair::up (const Pair* in, int count) noexcept
{
    const int n = blockSize = std::clamp (count, 0, maxBlock);
    std::copy (in, in + n, x + xHistory);
    upPass (H3, x, v, n);
    std::copy (x + n, x + n + xHistory, x);
    return v;
}

void OversamplerMorePair::down (Pair* out) noexcept
{
    const int n = blockSize;
    for (int i = 0; i < n; ++i)
    {
        e[eHistory + i] = v[2 * i];
        o[oHistory + i] = v[2 * i + 1];
    }
    downPass (H3, e, o, out, n);
    std::copy (e + n, e + n + eHistory, e);
    std::copy (o + n, o + n + oHistory, o);
}

} // namespace ov
