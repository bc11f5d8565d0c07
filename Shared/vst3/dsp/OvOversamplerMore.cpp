/*
 * Keeps the state of one further doubling on the table from more(), zeroed at construction and by
 * reset(), for one channel or a pair.
 */
#include "OvOversamplerMore.h"

#include <algorithm>
#include <iterator>

namespace ov
{

template <typename L>
OversamplerMoreOf<L>::OversamplerMoreOf()
    : H3 (Tables<L>::more())
{
    reset();
}

template <typename L>
void OversamplerMoreOf<L>::reset()
{
    std::fill (std::begin (x), std::end (x), Slot {});
    std::fill (std::begin (w), std::end (w), L {});
    wLast = L {};
    i = 0;
}

template <typename L>
bool OversamplerMoreOf<L>::faded (double below) const noexcept
{
    // Covers the same three stores that reset() zeroes.
    return allBelow (x, 2 * N, below) && allBelow (w, N, below) && allBelow (&wLast, 1, below);
}

template class OversamplerMoreOf<double>;
template class OversamplerMoreOf<Pair>;

} // namespace ov
