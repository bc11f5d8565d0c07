#include "OvFft.h"

#include <cmath>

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

void Fft::transform (double* re, double* im, bool inverse) const
{
    for (int i = 0; i < n; ++i)
    {
        const int r = bitReverse[(size_t) i];
        if (i < r)
        {
            std::swap (re[i], re[r]);
            std::swap (im[i], im[r]);
        }
    }

    const double sign = inverse ? 1.0 : -1.0;
    for (int len = 2; len <= n; len *= 2)
    {
        const int half = len / 2;
        const int stride = n / len;
        for (int s = 0; s < n; s += len)
            for (int j = 0; j < half; ++j)
            {
                const int k = j * stride;
                const double wr = cosTable[(size_t) k];
                const double wi = sign * sinTable[(size_t) k];
                const int a = s + j, b = a + half;
                const double xr = re[b] * wr - im[b] * wi;
                const double xi = re[b] * wi + im[b] * wr;
                re[b] = re[a] - xr;
                im[b] = im[a] - xi;
                re[a] += xr;
                im[a] += xi;
            }
    }

    if (inverse)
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
