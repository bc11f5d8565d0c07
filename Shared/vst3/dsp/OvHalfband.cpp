#include "OvHalfband.h"

#include <cmath>

namespace ov
{

namespace
{
    std::vector<Pair> pairsOf (const std::vector<double>& taps)
    {
        std::vector<Pair> p (taps.size());
        for (size_t t = 0; t < taps.size(); ++t)
            p[t] = Pair { taps[t], taps[t] };
        return p;
    }

    std::vector<Quad> quadsOf (const std::vector<double>& taps)
    {
        std::vector<Quad> q (taps.size());
        for (size_t t = 0; t < taps.size(); ++t)
            q[t] = Quad { taps[t], taps[t], taps[t], taps[t] };
        return q;
    }

    /** Modified Bessel function of the first kind, order 0, by its power series (40 terms). */
    double besselI0 (double x)
    {
        double sum = 1.0;
        double term = 1.0;
        for (int j = 1; j < 40; ++j)
        {
            const double r = x / (2.0 * j);
            term *= r * r;
            sum += term;
        }
        return sum;
    }
} // namespace

std::vector<double> halfband (int M, double beta)
{
    const int D = (M + 1) / 2;
    std::vector<double> c ((size_t) D);
    const double i0b = besselI0 (beta);
    double sum = 0.0;
    for (int i = 0; i < D; ++i)
    {
        const double k = 2.0 * i + 1.0;
        const double r = k / (M + 1);
        c[(size_t) i] = std::sin (M_PI * k / 2.0) / (M_PI * k) * besselI0 (beta * std::sqrt (1.0 - r * r)) / i0b;
        sum += c[(size_t) i];
    }
    const double scale = 0.25 / sum;
    for (auto& v : c)
        v *= scale;
    return c;
}

const std::vector<double>& hbCoeffs()
{
    static const std::vector<double> table = halfband (71, 10.5);
    return table;
}

const std::vector<double>& hb2Coeffs()
{
    static const std::vector<double> table = halfband (15, 13.0);
    return table;
}

const std::vector<double>& hb3Coeffs()
{
    static const std::vector<double> table = halfband (11, 12.0);
    return table;
}

const Pair* hbPairs()
{
    static const std::vector<Pair> table = pairsOf (hbCoeffs());
    return table.data();
}

const Pair* hb2Pairs()
{
    static const std::vector<Pair> table = pairsOf (hb2Coeffs());
    return table.data();
}

const Pair* hb3Pairs()
{
    static const std::vector<Pair> table = pairsOf (hb3Coeffs());
    return table.data();
}

const Quad* hbQuads()
{
    static const std::vector<Quad> table = quadsOf (hbCoeffs());
    return table.data();
}

const Quad* hb2Quads()
{
    static const std::vector<Quad> table = quadsOf (hb2Coeffs());
    return table.data();
}

const Quad* hb3Quads()
{
    static const std::vector<Quad> table = quadsOf (hb3Coeffs());
    return table.data();
}

} // namespace ov
