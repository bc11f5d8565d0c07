/*
 * Samples a curve once and adds up its integral cell by cell, so that at() can later interpolate
 * without calling the curve.
 */
#include "OvAntiderivativeTable.h"

#include <algorithm>

namespace ov
{

AntiderivativeTable::AntiderivativeTable (const std::function<double (double)>& curve, double lower, double upper,
                                          int numCells)
    : lo (lower), hi (upper), cells (std::max (1, numCells))
{
    h = (hi - lo) / cells;
    perCell = 1.0 / h;
    f.resize ((size_t) cells + 1);
    F.resize ((size_t) cells + 1);

    for (int i = 0; i <= cells; ++i)
        f[(size_t) i] = curve (lo + i * h);

    F[0] = 0.0;
    for (int i = 0; i < cells; ++i)
    {
        const double a = lo + i * h;
        // The weights add up to 90, so a constant curve c adds exactly h * c per cell.
        F[(size_t) i + 1] = F[(size_t) i]
                          + h / 90.0
                                * (7.0 * f[(size_t) i] + 32.0 * curve (a + h / 4.0) + 12.0 * curve (a + h / 2.0)
                                   + 32.0 * curve (a + 3.0 * h / 4.0) + 7.0 * f[(size_t) i + 1]);
    }

    // Must come last, since at() reads both tables and perCell.
    F0 = (lo < 0.0 && 0.0 < hi) ? at (0.0) : 0.0;
}

} // namespace ov
