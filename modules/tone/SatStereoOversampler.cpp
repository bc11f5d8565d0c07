/*
 * Empties and tests the memories of the 4x oversampler, whose sample path is inlined from the
 * header.
 */
#include "SatStereoOversampler.h"

#include <algorithm>
#include <iterator>

namespace sat
{

StereoOversampler::StereoOversampler() : H (hbQuads()), H2 (hb2Quads())
{
    reset();
}

void StereoOversampler::reset()
{
    std::fill (std::begin (x), std::end (x), Quad {});
    std::fill (std::begin (bx), std::end (bx), Quad {});
    std::fill (std::begin (w), std::end (w), Pair {});
    std::fill (std::begin (bw), std::end (bw), Pair {});
    // These hold the newest odd results, which enter a ring only at the next step, so clearing the
    // rings alone would leave them.
    wLast = bwLast = Pair {};
    i = j = 0;
}

bool StereoOversampler::faded (double below) const noexcept
{
    return sat::faded (x, 2 * N, below) && sat::faded (bx, 2 * N2, below) && sat::faded (w, NW, below)
           && sat::faded (bw, N2, below) && sat::faded (&wLast, 1, below) && sat::faded (&bwLast, 1, below);
}

} // namespace sat
