#include "OvHalfband.h"

#include <cmath>

namespace ov
{

namespace
{
    /** Modified Bessel function of the first kind, order 0, by its power series (40 terms). */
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
        // Dividing by M + 1 keeps r below 1 (71 / 72 at the outermost tap for M = 71), so the
        // square root stays real.
        const double r = k / (M + 1);
        c[(size_t) i] = std::sin (M_PI * k / 2.0) / (M_PI * k) * besselI0 (beta * std::sqrt (1.0 - r * r)) / i0b;
        sum += c[(size_t) i];
    }
    // Both sides then add up to 0.5, which with the centre tap 0.5 gives unity gain at DC.
    const double scale = 0.25 / sum;
    for (auto& v : c)
        v *= scale;
    return c;
}

namespace
{
    /** A stage's taps, made once on first use: the Kaiser design of length 2M + 1 with beta
        tenths of beta. */
    template <int M, int tenths>
    const std::vector<double>& designed()
    {
        static const std::vector<double> table = halfband (M, tenths / 10.0);
        return table;
    }

    /** A table's taps spread across lanes (pairsOf or quadsOf), made once on first use. */
    template <typename Row, const std::vector<double>& (*taps)(), std::vector<Row> (*spread) (const std::vector<double>&)>
    const Row* spreadOnce()
    {
        static const std::vector<Row> table = spread (taps());
        return table.data();
    }
} // namespace

const std::vector<double>& hbCoeffs() { return designed<71, 105>(); }
const std::vector<double>& hb2Coeffs() { return designed<15, 130>(); }
const std::vector<double>& hb3Coeffs() { return designed<11, 120>(); }

const Pair* hbPairs() { return spreadOnce<Pair, hbCoeffs, pairsOf>(); }
const Pair* hb2Pairs() { return spreadOnce<Pair, hb2Coeffs, pairsOf>(); }
const Pair* hb3Pairs() { return spreadOnce<Pair, hb3Coeffs, pairsOf>(); }

const Quad* hbQuads() { return spreadOnce<Quad, hbCoeffs, quadsOf>(); }
const Quad* hb2Quads() { return spreadOnce<Quad, hb2Coeffs, quadsOf>(); }
const Quad* hb3Quads() { return spreadOnce<Quad, hb3Coeffs, quadsOf>(); }

} // namespace ov
