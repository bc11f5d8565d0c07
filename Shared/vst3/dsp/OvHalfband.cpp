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

namespace
{
    /** One stage's taps, plain and with each tap in two and in four lanes. */
    struct Stage
    {
        std::vector<double> taps;
        std::vector<Pair> pairs;
        std::vector<Quad> quads;

        Stage (int M, double beta) : taps (halfband (M, beta)), pairs (pairsOf (taps)), quads (quadsOf (taps)) {}
    };

    /** The three stages, outer to inner, made together on first use. */
    const Stage& stage (int k)
    {
        static const Stage stages[3] = { { 71, 10.5 }, { 15, 13.0 }, { 11, 12.0 } };
        return stages[k];
    }
} // namespace

const std::vector<double>& hbCoeffs() { return stage (0).taps; }
const std::vector<double>& hb2Coeffs() { return stage (1).taps; }
const std::vector<double>& hb3Coeffs() { return stage (2).taps; }

const Pair* hbPairs() { return stage (0).pairs.data(); }
const Pair* hb2Pairs() { return stage (1).pairs.data(); }
const Pair* hb3Pairs() { return stage (2).pairs.data(); }

const Quad* hbQuads() { return stage (0).quads.data(); }
const Quad* hb2Quads() { return stage (1).quads.data(); }
const Quad* hb3Quads() { return stage (2).quads.data(); }

} // namespace ov
