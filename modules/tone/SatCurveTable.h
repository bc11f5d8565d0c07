#pragma once

#include <cstddef>
#include <vector>

namespace sat
{

/** A smooth function on 0..top as one polynomial per cell, so that it costs a handful of
    multiplies and adds where the library would make one or two transcendental calls. Each cell's
    polynomial interpolates the function at the cell's Chebyshev points, worked out in extended
    precision when the table is made; built once, never on the audio thread. */
class CurveTable
{
public:
    using Exact = long double (*) (long double);

    CurveTable (Exact f, double top, int cells, int degree);

    /** The function at a, for 0 <= a < top (the caller keeps a in range). */
    double at (double a) const
    {
        const double u = a * scale;
        const int i = (int) u;
        const double t = 2.0 * (u - (double) i) - 1.0;
        const double* p = c.data() + (std::size_t) i * (std::size_t) (degree + 1);
        double s = p[degree];
        for (int k = degree - 1; k >= 0; --k)
            s = s * t + p[k];
        return s;
    }

    const double top;

private:
    const int cells;
    const int degree;
    const double scale;
    std::vector<double> c; ///< per cell, the degree + 1 coefficients in t = -1..1 across the cell
};

} // namespace sat
