#include "OvFft.h"

#include "OvHalfbandPair.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// Four-lane vectors only inside always-inlined code and the wide passes.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ov
{

namespace
{
    /** The processor runs four-lane double arithmetic. */
    bool wideLanes() noexcept;
} // namespace

Fft::Fft (int size)
{
    n = 1;
    while (size > 1 && n * 2 <= size)
        n *= 2;

    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    log2n = bits;

    bitReverse.resize ((size_t) n);
    for (int j = 0; j < n; ++j)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (j & (1 << b))
                r |= 1 << (bits - 1 - b);
        bitReverse[(size_t) j] = r;
    }

    cosTable.resize ((size_t) n / 2);
    sinTable.resize ((size_t) n / 2);
    for (int k = 0; k < n / 2; ++k)
    {
        cosTable[(size_t) k] = std::cos (2.0 * M_PI * k / n);
        sinTable[(size_t) k] = std::sin (2.0 * M_PI * k / n);
    }

    stageCos.resize ((size_t) std::max (1, n - 1));
    stageSin.resize ((size_t) std::max (1, n - 1));
    for (int h = 1; h < n; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            const int k = j * (n / (2 * h));
            stageCos[(size_t) (h - 1 + j)] = cosTable[(size_t) k];
            stageSin[(size_t) (h - 1 + j)] = sinTable[(size_t) k];
        }
    wide = fourLanes();
}

bool Fft::fourLanes() noexcept { return wideLanes(); }

namespace
{
    template <typename V = Pair>
    inline __attribute__ ((always_inline)) V load (const double* p)
    {
        V v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    template <typename V>
    inline __attribute__ ((always_inline)) void store (double* p, V v)
    {
        std::memcpy (p, &v, sizeof v);
    }
} // namespace

void Fft::transform (double* re, double* im, bool inverse) const
{
    for (int p = 0, count = passes(); p < count; ++p)
        pass (re, im, inverse, p);
}

void Fft::pass (double* re, double* im, bool inverse, int index) const
{
    if (index < reorderParts)
    {
        // Each pair is swapped once, from its lower index, whichever part that lies in.
        const int from = (int) ((long) n * index / reorderParts), to = (int) ((long) n * (index + 1) / reorderParts);
        for (int i = from; i < to; ++i)
        {
            const int r = bitReverse[(size_t) i];
            if (i < r)
            {
                std::swap (re[i], re[r]);
                std::swap (im[i], im[r]);
            }
        }
    }
    else if (index == reorderParts)
    {
        // Length 2: the only twiddle is 1.
        for (int a = 0; a + 1 < n; a += 2)
        {
            const double xr = re[a + 1], xi = im[a + 1];
            re[a + 1] = re[a] - xr;
            im[a + 1] = im[a] - xi;
            re[a] += xr;
            im[a] += xi;
        }
    }
    else
    {
        // Longer butterflies two at a time (half is even from length 4 on).
        const double sign = inverse ? 1.0 : -1.0;
        const double* cosT = cosTable.data();
        const double* sinT = sinTable.data();
        const int len = 2 << (index - reorderParts);
        const int half = len / 2;
        const int stride = n / len;
        for (int s = 0; s < n; s += len)
            for (int j = 0; j < half; j += 2)
            {
                const int k = j * stride;
                const Pair wr { cosT[k], cosT[k + stride] };
                const Pair wi = Pair { sinT[k], sinT[k + stride] } * sign;
                double* ra = re + s + j;
                double* ia = im + s + j;
                const Pair br = load (ra + half), bi = load (ia + half);
                const Pair ar = load (ra), ai = load (ia);
                const Pair xr = br * wr - bi * wi;
                const Pair xi = br * wi + bi * wr;
                store (ra + half, ar - xr);
                store (ia + half, ai - xi);
                store (ra, ar + xr);
                store (ia, ai + xi);
            }
    }

    if (inverse && index == passes() - 1)
    {
        const double scale = 1.0 / n;
        for (int i = 0; i < n; ++i)
        {
            re[i] *= scale;
            im[i] *= scale;
        }
    }
}

} // namespace ov

namespace ov
{

namespace
{
    using Quad = double __attribute__ ((vector_size (32)));

    /** One butterfly: b is turned by w and taken from and added to a. */
    template <typename V>
    inline __attribute__ ((always_inline)) void butterfly (V& ar, V& ai, V& br, V& bi, V wr, V wi)
    {
        const V xr = br * wr - bi * wi;
        const V xi = br * wi + bi * wr;
        br = ar - xr;
        bi = ai - xi;
        ar = ar + xr;
        ai = ai + xi;
    }

    /** Length 2h alone (the last length of an odd count), as many points at a time as V holds
        (h a multiple of that). */
    template <typename V>
    inline __attribute__ ((always_inline)) void singleLength (double* re, double* im, int from, int to, int h, const double* cosT,
                                                              const double* sinT, double sign)
    {
        constexpr int lanes = (int) (sizeof (V) / sizeof (double));
        for (int q = from; q < to; q += lanes)
        {
            const int j = q & (h - 1), s = (q - j) * 2;
            const V wr = load<V> (cosT + h - 1 + j), wi = load<V> (sinT + h - 1 + j) * sign;
            double* ra = re + s + j;
            double* ia = im + s + j;
            V ar = load<V> (ra), ai = load<V> (ia), br = load<V> (ra + h), bi = load<V> (ia + h);
            butterfly (ar, ai, br, bi, wr, wi);
            store (ra, ar);
            store (ia, ai);
            store (ra + h, br);
            store (ia + h, bi);
        }
    }

    /** One of the four butterflies of each group of points q (groups of 4h points, h apart):
        points a h and b h into the group, with the twiddles from `at`. */
    template <typename V>
    inline __attribute__ ((always_inline)) void groupSweep (double* re, double* im, int from, int to, int h, int a, int b,
                                                            const double* cosT, const double* sinT, double sign)
    {
        constexpr int lanes = (int) (sizeof (V) / sizeof (double));
        for (int q = from; q < to; q += lanes)
        {
            const int j = q & (h - 1), s = (q - j) * 4 + j;
            const V wr = load<V> (cosT + j), wi = load<V> (sinT + j) * sign;
            V ar = load<V> (re + s + a * h), ai = load<V> (im + s + a * h);
            V br = load<V> (re + s + b * h), bi = load<V> (im + s + b * h);
            butterfly (ar, ai, br, bi, wr, wi);
            store (re + s + a * h, ar);
            store (im + s + a * h, ai);
            store (re + s + b * h, br);
            store (im + s + b * h, bi);
        }
    }

    /** Points this far apart or more are taken two at a time: four at once, with their
        twiddles as far apart, would share too few cache sets. */
    constexpr int fourApart = 512;

    /** Lengths 2h and 4h on four points at a time, as many of each as V holds. */
    template <typename V>
    inline __attribute__ ((always_inline)) void twoLengths (double* re, double* im, int from, int to, int h, const double* cosT,
                                                            const double* sinT, double sign)
    {
        constexpr int lanes = (int) (sizeof (V) / sizeof (double));
        if (h >= fourApart)
        {
            // The same butterflies in the same order within each group, one of them at a time.
            groupSweep<V> (re, im, from, to, h, 0, 1, cosT + h - 1, sinT + h - 1, sign);
            groupSweep<V> (re, im, from, to, h, 2, 3, cosT + h - 1, sinT + h - 1, sign);
            groupSweep<V> (re, im, from, to, h, 0, 2, cosT + 2 * h - 1, sinT + 2 * h - 1, sign);
            groupSweep<V> (re, im, from, to, h, 1, 3, cosT + 3 * h - 1, sinT + 3 * h - 1, sign);
            return;
        }
        for (int q = from; q < to; q += lanes)
        {
            const int j = q & (h - 1), s = (q - j) * 4;
            const V w1r = load<V> (cosT + h - 1 + j), w1i = load<V> (sinT + h - 1 + j) * sign;
            const V w2r = load<V> (cosT + 2 * h - 1 + j), w2i = load<V> (sinT + 2 * h - 1 + j) * sign;
            const V w3r = load<V> (cosT + 3 * h - 1 + j), w3i = load<V> (sinT + 3 * h - 1 + j) * sign;
            double* r = re + s + j;
            double* i = im + s + j;
            V r0 = load<V> (r), i0 = load<V> (i), r1 = load<V> (r + h), i1 = load<V> (i + h);
            V r2 = load<V> (r + 2 * h), i2 = load<V> (i + 2 * h), r3 = load<V> (r + 3 * h), i3 = load<V> (i + 3 * h);
            butterfly (r0, i0, r1, i1, w1r, w1i);
            butterfly (r2, i2, r3, i3, w1r, w1i);
            butterfly (r0, i0, r2, i2, w2r, w2i);
            butterfly (r1, i1, r3, i3, w3r, w3i);
            store (r, r0);
            store (i, i0);
            store (r + h, r1);
            store (i + h, i1);
            store (r + 2 * h, r2);
            store (i + 2 * h, i2);
            store (r + 3 * h, r3);
            store (i + 3 * h, i3);
        }
    }

#if defined(__x86_64__) && defined(__GNUC__)
    // The same operations four lanes wide where the processor has them. Without fused
    // multiply-adds, every lane rounds exactly as the two-lane code does.
    __attribute__ ((target ("avx2"), noinline)) void singleLengthWide (double* re, double* im, int from, int to, int h, const double* c,
                                                                       const double* s, double sign)
    {
        singleLength<Quad> (re, im, from, to, h, c, s, sign);
    }

    __attribute__ ((target ("avx2"), noinline)) void twoLengthsWide (double* re, double* im, int from, int to, int h, const double* c,
                                                                     const double* s, double sign)
    {
        twoLengths<Quad> (re, im, from, to, h, c, s, sign);
    }

    bool wideLanes() noexcept
    {
        static const bool has = __builtin_cpu_supports ("avx2");
        return has;
    }
#else
    void singleLengthWide (double* re, double* im, int from, int to, int h, const double* c, const double* s, double sign)
    {
        singleLength<Pair> (re, im, from, to, h, c, s, sign);
    }

    void twoLengthsWide (double* re, double* im, int from, int to, int h, const double* c, const double* s, double sign)
    {
        twoLengths<Pair> (re, im, from, to, h, c, s, sign);
    }

    bool wideLanes() noexcept { return false; }
#endif
} // namespace

void Fft::butterflyPass (double* re, double* im, bool inverse, int index, int slice, int slices) const
{
    // The pass's butterflies (pairs of points for a single length, fours for two) in equal
    // slices of whole vectors; a plan too small to slice, or a count that is no power of two,
    // does all in slice 0.
    const int points = 2 * index + 2 > log2n ? 2 : 4;
    const int items = n / points;
    if (slices < 1 || (slices & (slices - 1)) != 0 || items < 4 * slices)
        slices = 1;
    if (slice < 0 || slice >= slices)
        return;
    const int from = items / slices * slice, to = items / slices * (slice + 1);

    const double sign = inverse ? 1.0 : -1.0;
    const double* cosT = stageCos.data();
    const double* sinT = stageSin.data();
    const int h = 1 << (2 * index); // half of the first length of this pass

    if (h == 1)
    {
        if (n < 4)
        {
            for (int a = 2 * from; a + 1 < 2 * to; a += 2)
            {
                const double xr = re[a + 1], xi = im[a + 1];
                re[a + 1] = re[a] - xr;
                im[a + 1] = im[a] - xi;
                re[a] += xr;
                im[a] += xi;
            }
            return;
        }
        // Length 2 (its only twiddle is 1), then length 4 on the same four points.
        const Pair wr { cosT[1], cosT[2] };
        const Pair wi = Pair { sinT[1], sinT[2] } * sign;
        for (int s = 4 * from; s < 4 * to; s += 4)
        {
            const double r1 = re[s + 1], i1 = im[s + 1], r3 = re[s + 3], i3 = im[s + 3];
            Pair ar { re[s] + r1, re[s] - r1 }, ai { im[s] + i1, im[s] - i1 };
            Pair br { re[s + 2] + r3, re[s + 2] - r3 }, bi { im[s + 2] + i3, im[s + 2] - i3 };
            butterfly (ar, ai, br, bi, wr, wi);
            store (re + s, ar);
            store (im + s, ai);
            store (re + s + 2, br);
            store (im + s + 2, bi);
        }
        return;
    }

    const bool fourWide = h >= 4 && wide;
    if (points == 2)
        fourWide ? singleLengthWide (re, im, from, to, h, cosT, sinT, sign) : singleLength<Pair> (re, im, from, to, h, cosT, sinT, sign);
    else
        fourWide ? twoLengthsWide (re, im, from, to, h, cosT, sinT, sign) : twoLengths<Pair> (re, im, from, to, h, cosT, sinT, sign);
}

} // namespace ov
