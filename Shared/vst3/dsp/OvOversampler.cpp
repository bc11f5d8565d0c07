/*
 * Binds the oversampler to the shared pair tables and clears its rings, carried odd results and
 * counters together, so that it restarts from silence.
 */
#include "OvOversampler.h"

#include <algorithm>
#include <iterator>

namespace ov
{

Oversampler::Oversampler()
    : H (hbPairs()), H2 (hb2Pairs())
{
    reset();
}

void Oversampler::reset()
{
    std::fill (std::begin (x), std::end (x), Pair {});
    std::fill (std::begin (bx), std::end (bx), Pair {});
    std::fill (std::begin (w), std::end (w), 0.0);
    std::fill (std::begin (bw), std::end (bw), 0.0);
    wLast = 0.0;
    bwLast = 0.0;
    i = 0;
    j = 0;
}

} // namespace ov
