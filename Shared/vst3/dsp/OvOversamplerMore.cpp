/*
 * Binds the extra doubling stage to its shared table and returns its ring and counter to silence.
 */
#include "OvOversamplerMore.h"

#include <algorithm>
#include <iterator>

namespace ov
{

OversamplerMore::OversamplerMore()
    : H3 (hb3Pairs())
{
    reset();
}

void OversamplerMore::reset()
{
    std::fill (std::begin (x), std::end (x), Pair {});
    std::fill (std::begin (w), std::end (w), 0.0);
    wLast = 0.0;
    i = 0;
}

} // namespace ov
