#include "OvOversamplerMore.h"

#include <algorithm>
#include <iterator>

namespace ov
{

OversamplerMore::OversamplerMore()
    : H3 (hb3Coeffs().data())
{
    reset();
}

void OversamplerMore::reset()
{
    std::fill (std::begin (x), std::end (x), 0.0);
    std::fill (std::begin (w), std::end (w), 0.0);
    i = 0;
}

} // namespace ov
