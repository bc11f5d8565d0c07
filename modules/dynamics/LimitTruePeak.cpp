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

Peak::Peak() : tables (&tpTables())
{
    clear();
}

void Peak::clear() noexcept
{
    std::fill (std::begin (a), std::end (a), 0.0);
    std::fill (std::begin (b), std::end (b), 0.0);
    std::fill (std::begin (c), std::end (c), 0.0);
    pa = pb = 0.0;
    ai = bi = ci = 0;
}

double Peak::run (double x) noexcept
{
    const TpTables& T = *tables;

    // 1x -> 2x. The ring holds every sample twice, so the newest 128 lie in one stretch.
    a[ai] = x;
    a[ai + 256] = x;
    const double* s = a + ai + 256; // s[-k]: the sample k back
    // The taps are symmetric (tap k equals tap 127 - k): 64 products of mirrored pairs, in four
    // independent sums so they pipeline.
    const double* far = a + ai + 129; // far[k]: the sample 127 - k back
    double acc[4] = { 0.0, 0.0, 0.0, 0.0 };
    for (int k = 0; k < 64; k += 4)
        for (int u = 0; u < 4; ++u)
            acc[u] += T.H1[k + u] * (s[-(k + u)] + far[k + u]);
    const double e0 = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    const double e1 = s[-63];
    ai = (ai + 1) & 255;

    double m = 0.0;
    const double twice[2] = { e0, e1 };
    for (double v2 : twice)
    {
        // 2x -> 4x
        b[bi & 31] = v2;
        double s2 = 0.0;
        for (int k = 0; k < 8; ++k)
            s2 += T.H2[k] * b[(bi - k) & 31];
        const double f1 = b[(bi - 3) & 31];
        ++bi;

        const double four[2] = { s2, f1 };
        for (double v4 : four)
        {
            // 4x -> 8x
            c[ci & 31] = v4;
            double s3 = 0.0;
            for (int k = 0; k < 6; ++k)
                s3 += T.H3[k] * c[(ci - k) & 31];
            const double g1 = c[(ci - 2) & 31];
            ++ci;

            const double eight[2] = { s3, g1 };
            for (double v8 : eight)
            {
                const double cur = std::abs (v8);
                double pk = pb;
                if (pb >= pa && pb >= cur)
                {
                    const double d = pa - 2.0 * pb + cur;
                    if (d < -1e-300)
                        pk = pb - (pa - cur) * (pa - cur) / (8.0 * d);
                }
                m = std::max (m, pk);
                pa = pb;
                pb = cur;
            }
        }
    }
    bi &= 0xffff;
    ci &= 0xffff;
    return std::max (pb, m);
}

} // namespace limit
