#pragma once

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
    double at (double x) const;

    std::vector<double> F; ///< cells + 1 values of the integral at the cell edges
    std::vector<double> f; ///< cells + 1 values of the curve at the cell edges
    double lo = 0.0;
    double hi = 0.0;
    double h = 0.0;
    double F0 = 0.0;       ///< at (0) when lo < 0 < hi, else 0
    int cells = 0;
};

} // namespace ov
