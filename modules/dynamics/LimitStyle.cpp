/*
 * Holds the style table and turns parameter values into its index and a look-ahead length.
 */
#include "LimitStyle.h"

#include <algorithm>

namespace limit
{

const Style styles[styleCount] = {
    { "Transparent", 1.0, 2, 0.0, 0, false },
    { "Punch", 0.6, 1, 0.0, 2, false },
    { "Loud", 0.4, 1, 0.0, 1, false },
    { "Smooth", 2.5, 2, 3.0, 0, false },
    { "Vintage", 1.5, 1, 1.5, 0, true },
};

int styleOf (float value) noexcept
{
    if (! (value == value))
        return 0;
    // Clamped before the cast, since infinity would not fit an int; 2.5 gives 2.
    const double v = std::clamp ((double) value, -16.0, 16.0);
    return std::clamp ((int) std::nearbyint (v), 0, styleCount - 1);
}

int lookSamples (double lookMs, double fs) noexcept
{
    return std::max (4, roundAway (lookMs * fs / 1000.0));
}

} // namespace limit
