/*
 * Holds the state handling of the 4x path: construction picks the outer and inner tables and
 * zeroes everything, and faded() reports whether what remains is small enough.
 */
#include "OvOversampler.h"

#include <algorithm>
#include <iterator>

namespace ov
{

template <typename L>
OversamplerOf<L>::OversamplerOf()
    : H (Tables<L>::outer()), H2 (Tables<L>::inner())
{
    reset();
}

template <typename L>
void OversamplerOf<L>::reset()
{
    std::fill (std::begin (x), std::end (x), Slot {});
    std::fill (std::begin (bx), std::end (bx), Slot {});
    std::fill (std::begin (w), std::end (w), L {});
    std::fill (std::begin (bw), std::end (bw), L {});
    wLast = L {};
    bwLast = L {};
    i = 0;
    j = 0;
}

template <typename L>
bool OversamplerOf<L>::faded (double below) const noexcept
{
    // One value at or above the limit in either stage, even just in wLast or bwLast, makes the
    // result false.
    return allBelow (x, 2 * N, below) && allBelow (bx, 2 * N2, below) && allBelow (w, NW, below)
           && allBelow (bw, N2, below) && allBelow (&wLast, 1, below) && allBelow (&bwLast, 1, below);
}

template class OversamplerOf<double>;
template class OversamplerOf<Pair>;

} // namespace ov
