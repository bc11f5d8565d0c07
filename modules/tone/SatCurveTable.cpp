/*
 * Builds the piecewise polynomials that stand in for a smooth function on 0..top. For each cell
 * the constructor samples the function at ten Chebyshev points, forms Chebyshev coefficients from
 * the samples and expands them into powers of t, stored lowest power first as at() reads them. The
 * work is in long double and is rounded to double only on storing.
 */
#include "SatCurveTable.h"

#include <cmath>

namespace sat
{

CurveTable::CurveTable (Exact f, double topValue, int cellCount)
    : top (topValue), cells (cellCount), scale ((double) cellCount / topValue)
{
    const int n = degree + 1;
    const long double pi = 3.141592653589793238462643383279502884L;
    const long double half = (long double) top / (long double) cells / 2.0L;
    c.assign ((size_t) cells * (size_t) n, 0.0);

    std::vector<long double> values ((size_t) n), cheb ((size_t) n), mono ((size_t) n);
    std::vector<long double> older ((size_t) n), old ((size_t) n), next ((size_t) n);
    for (int cell = 0; cell < cells; ++cell)
    {
        // With top = 20 and 160 cells, half is 0.0625, so cell 3 has its centre at 0.4375 and
        // spans 0.375 to 0.5.
        const long double centre = half * (2.0L * cell + 1.0L);
        for (int k = 0; k < n; ++k)
            values[(size_t) k] = f (centre + half * std::cos (pi * (k + 0.5L) / n));

        // Chebyshev coefficients of the interpolant...
        for (int j = 0; j < n; ++j)
        {
            long double sum = 0.0L;
            for (int k = 0; k < n; ++k)
                sum += values[(size_t) k] * std::cos (pi * j * (k + 0.5L) / n);
            cheb[(size_t) j] = sum * 2.0L / n;
        }
        // The 2 / n factor is twice too large for j = 0; halved, this term is the mean of the
        // samples.
        cheb[0] /= 2.0L;

        // ...turned into powers of t, through T(j+1) = 2 t T(j) - T(j-1).
        std::fill (mono.begin(), mono.end(), 0.0L);
        std::fill (older.begin(), older.end(), 0.0L);
        std::fill (old.begin(), old.end(), 0.0L);
        // older and old start as T0 = 1 and T1 = t, already counted in mono, so the loop begins at
        // T2 = 2t² - 1.
        older[0] = 1.0L;
        mono[0] = cheb[0];
        if (n > 1)
        {
            old[1] = 1.0L;
            mono[1] = cheb[1];
        }
        for (int j = 2; j < n; ++j)
        {
            for (int q = 0; q < n; ++q)
                next[(size_t) q] = -older[(size_t) q] + (q > 0 ? 2.0L * old[(size_t) q - 1] : 0.0L);
            for (int q = 0; q < n; ++q)
                mono[(size_t) q] += cheb[(size_t) j] * next[(size_t) q];
            older = old;
            old = next;
        }
        for (int q = 0; q < n; ++q)
            c[(size_t) cell * (size_t) n + (size_t) q] = (double) mono[(size_t) q];
    }
}

} // namespace sat
