#include "OvFft.h"

#include "OvHalfbandPair.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace ov
{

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
}

namespace
{
    inline Pair load (const double* p)
    {
        Pair v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    inline void store (double* p, Pair v) { std::memcpy (p, &v, sizeof v); }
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
