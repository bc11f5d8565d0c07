#pragma once

#include <algorithm>
#include <functional>
#include <vector>

namespace ov
{

/** The integral of a curve that has no closed-form antiderivative: integrated once (Boole's rule
    per cell) over lo..hi and read back by cubic Hermite interpolation with the curve itself as the
    slope. Beyond the range the curve is taken as flat, so the integral continues linearly.
    Build it once (e.g. into a function-local static), never on the audio thread. */
class AntiderivativeTable
{
public:
    AntiderivativeTable (const std::function<double (double)>& curve, double lo, double hi, int cells);

    /** The integral of the curve from lo to x; subtract F0 for the antiderivative through 0. */
    inline double at (double x) const;

    std::vector<double> F; ///< cells + 1 values of the integral at the cell edges
    std::vector<double> f; ///< cells + 1 values of the curve at the cell edges
    double lo = 0.0;
    double hi = 0.0;
    double h = 0.0;
    double F0 = 0.0;       ///< at (0) when lo < 0 < hi, else 0
    int cells = 0;

private:
    double perCell = 0.0;  ///< 1 / h, so a read multiplies instead of dividing (the fields above are
                           ///< set by the constructor and not meant to change afterwards)
};

inline double AntiderivativeTable::at (double x) const
{
    if (x <= lo)
        return F[0] + f[0] * (x - lo);
    if (x >= hi)
        return F[(size_t) cells] + f[(size_t) cells] * (x - hi);

    const double u = (x - lo) * perCell;
    const int i = std::min (cells - 1, (int) u);
    const double t = u - i;
    const double t2 = t * t, t3 = t2 * t;
    const auto k = (size_t) i;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * F[k] + (t3 - 2.0 * t2 + t) * h * f[k]
         + (-2.0 * t3 + 3.0 * t2) * F[k + 1] + (t3 - t2) * h * f[k + 1];
}

} // namespace ov
