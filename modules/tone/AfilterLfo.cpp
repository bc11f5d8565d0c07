#include "AfilterLfo.h"

#include "dsp/OvTurns.h"

#include <cmath>

namespace afilter
{

double cycleHash (uint32_t n) noexcept
{
    uint32_t a = n + 0x9E3779B9u;
    a ^= a >> 16;
    a *= 0x85EBCA6Bu;
    a ^= a >> 13;
    a *= 0xC2B2AE35u;
    a ^= a >> 16;
    return (double) a / 2147483648.0 - 1.0;
}

double lfoValue (int shape, double ph, uint32_t n, double w) noexcept
{
    switch (shape)
    {
        case 0:
            return ov::sinOfTurns (ph);
        case 1:
        {
            double f = ph + 0.25;
            f -= std::floor (f);
            return 1.0 - 4.0 * std::abs (f - 0.5);
        }
        case 2:
            return ph < 1.0 - w ? -1.0 + 2.0 * ph / (1.0 - w) : 1.0 - 2.0 * (ph - (1.0 - w)) / w;
        case 3:
            return ph < 1.0 - w ? 1.0 - 2.0 * ph / (1.0 - w) : -1.0 + 2.0 * (ph - (1.0 - w)) / w;
        case 4:
            if (ph < w)
                return -1.0 + 2.0 * ph / w;
            if (ph < 0.5)
                return 1.0;
            if (ph < 0.5 + w)
                return 1.0 - 2.0 * (ph - 0.5) / w;
            return -1.0;
        case 5:
        {
            const double b = cycleHash (n);
            if (ph < w)
            {
                const double a = cycleHash ((n - 1) & cycleMask);
                return a + (b - a) * ph / w;
            }
            return b;
        }
        default:
        {
            const double a = cycleHash (n), b = cycleHash ((n + 1) & cycleMask);
            return a + (b - a) * ph * ph * (3.0 - 2.0 * ph);
        }
    }
}

} // namespace afilter
