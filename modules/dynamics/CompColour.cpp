#include "CompColour.h"
#include "CompModels.h"

#include <algorithm>
#include <iterator>

namespace comp
{

void ColourStage::clear() noexcept
{
    os.reset();
    odd.clear();
    even.clear();
    std::fill (std::begin (cy), std::end (cy), Lanes {});
    cp = 0;
    dc = dcx = Lanes {};
}

void ColourStage::process (int colour, double amount, double rt, double dcA, Lanes* y, const double* both, int n) noexcept
{
    n = std::clamp (n, 0, (int) ov::OversamplerPair::maxBlock);

    // The sound waits COLOUR_LATENCY samples; the colour is made from it meanwhile.
    Lanes waited[ov::OversamplerPair::maxBlock];
    for (int i = 0; i < n; ++i)
    {
        waited[i] = cy[(cp - COLOUR_LATENCY) & (ring - 1)];
        cy[cp] = y[i];
        cp = (cp + 1) & (ring - 1);
    }

    Lanes added[ov::OversamplerPair::maxBlock];
    ov::Pair* v = os.up (y, n);
    if (colour == 1)
    {
        odd.flat (v, 4 * n, rt);
        os.down (added);
        for (int i = 0; i < n; ++i)
            y[i] = waited[i] + added[i] / rt;
    }
    else
    {
        even.flat (v, 4 * n, 1.0);
        os.down (added);
        for (int i = 0; i < n; ++i)
        {
            const Lanes e = amount * (0.4 + 0.6 * std::min (1.0, -both[i] / 10.0)) * added[i];
            dc = dcA * (dc + e - dcx);
            dcx = e;
            y[i] = waited[i] + dc;
        }
    }
}

} // namespace comp
