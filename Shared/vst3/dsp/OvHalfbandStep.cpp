// Four-wide values live only inside the inlined run passes and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "OvHalfbandStep.h"

#include <algorithm>
#include <iterator>

namespace ov
{

template <int D, typename L>
HalfbandStep<D, L>::HalfbandStep()
    : H (taps())
{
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
    return allBelow (x, 2 * N, below) && allBelow (w, NW, below) && allBelow (&wLast, 1, below);
}

template class HalfbandStep<36, double>;
template class HalfbandStep<8, double>;
template class HalfbandStep<6, double>;
template class HalfbandStep<36, Pair>;
template class HalfbandStep<8, Pair>;
template class HalfbandStep<6, Pair>;

} // namespace ov
