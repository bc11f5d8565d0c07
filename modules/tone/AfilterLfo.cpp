#include "AfilterLfo.h"

namespace afilter
{

double cycleHash (uint32_t n) noexcept
{
    // Without the offset, cycle 0 would stay 0 through the shifts and products and come out as -1.
    uint32_t a = n + 0x9E3779B9u;
    a ^= a >> 16;
    a *= 0x85EBCA6Bu;
    a ^= a >> 13;
    a *= 0xC2B2AE35u;
    a ^= a >> 16;
    return (double) a / 2147483648.0 - 1.0;
}

} // namespace afilter
