#pragma once

#include <cstddef>
#include <vector>

namespace sat
{

/** A smooth function on 0..top as one polynomial of degree 9 per cell, so that it costs a handful of
    multiplies and adds where the library would make one or two transcendental calls. Each cell's
    polynomial interpolates the function at the cell's Chebyshev points, worked out in extended
    precision when the table is made; built once, never on the audio thread. */
class CurveTable
{
public:
    using Exact = long double (*) (long double);

    /** The polynomials' degree. */
    static constexpr int degree = 9;

    CurveTable (Exact f, double top, int cells);

    /** The function at a, for 0 <= a < top (the caller keeps a in range). The polynomial is
        summed in pairs (Estrin's scheme), so its terms do not wait on one another. */
    double at (double a) const
    {
        const double u = a * scale;
        const int i = (int) u;
        const double t = 2.0 * (u - (double) i) - 1.0;
        const double* p = c.data() + (std::size_t) i * (degree + 1);
        const double t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
        const double p01 = p[0] + p[1] * t, p23 = p[2] + p[3] * t, p45 = p[4] + p[5] * t;
        const double p67 = p[6] + p[7] * t, p89 = p[8] + p[9] * t;
        return ((p01 + p23 * t2) + (p45 + p67 * t2) * t4) + p89 * t8;
    }

    const double top;

private:
    const int cells;
    const double scale;
    std::vector<double> c; ///< per cell, the degree + 1 coefficients in t = -1..1 across the cell
};

} // namespace sat
