/*
 * Sets up, clears and tests the rings that the header's inlined step() runs on, and instantiates
 * the class once for each table size and sample type declared extern there.
 */
#include "OvHalfbandStep.h"

#include <algorithm>
#include <iterator>

namespace ov
{

namespace
{
template <int D, typename L>
const SlotOf<L>* tableOf()
{
    static_assert (D == 36 || D == 8 || D == 6, "one of the shared half-band tables");
    if constexpr (D == 36)
        return Tables<L>::outer();
    else if constexpr (D == 8)
        return Tables<L>::inner();
    else
        return Tables<L>::more();
}
} // namespace

template <int D, typename L>
HalfbandStep<D, L>::HalfbandStep()
    : H (tableOf<D, L>())
{
    // x and w have no initialisers, so without this the first outputs would mix in indeterminate
    // values.
    reset();
}

template <int D, typename L>
void HalfbandStep<D, L>::reset()
{
    std::fill (std::begin (x), std::end (x), Slot {});
    std::fill (std::begin (w), std::end (w), L {});
    wLast = L {};
    i = 0;
}

template <int D, typename L>
bool HalfbandStep<D, L>::faded (double below) const noexcept
{
    // wLast needs its own test: it enters x only with the next input.
    return allBelow (x, 2 * N, below) && allBelow (w, NW, below) && allBelow (&wLast, 1, below);
}

template class HalfbandStep<36, double>;
template class HalfbandStep<8, double>;
template class HalfbandStep<6, double>;
template class HalfbandStep<36, Pair>;
template class HalfbandStep<8, Pair>;
template class HalfbandStep<6, Pair>;

} // namespace ov
