/*
 * Sets up, empties and tests the memories of one further doubling stage.
 */
#include "SatStereoOversamplerMore.h"

#include <algorithm>
#include <iterator>

namespace sat
{

StereoOversamplerMore::StereoOversamplerMore() : H3 (hb3Quads())
{
    reset();
}

void StereoOversamplerMore::reset()
{
    std::fill (std::begin (x), std::end (x), Quad {});
    std::fill (std::begin (w), std::end (w), Pair {});
    wLast = Pair {};
    i = 0;
}

bool StereoOversamplerMore::faded (double below) const noexcept
{
    // x keeps each slot twice, hence 2 * N entries against N in w.
    return sat::faded (x, 2 * N, below) && sat::faded (w, N, below) && sat::faded (&wLast, 1, below);
}

} // namespace sat
