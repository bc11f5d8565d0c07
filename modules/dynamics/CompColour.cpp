// Four-wide values live only inside the AVX2 builds below and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "CompColour.h"
#include "CompModels.h"
#include "dsp/OvVectorAccess.h"

#include <algorithm>
#include <iterator>

namespace comp
{

namespace
{
// The averaged curves over a block, built twice on x86-64: one sample at a time for any
// processor, two at a time for processors with AVX2 (the same operations on each value, so the
// same bits). The build is picked once, while the library loads.
template <typename Curve>
using CurvePass = void (*) (ov::AdaaPair<Curve>&, ov::Pair*, int, double) noexcept;

template <typename Curve>
void curveAnywhere (ov::AdaaPair<Curve>& unit, ov::Pair* v, int count, double scale) noexcept
{
    unit.template flatBody<ov::Pair> (v, count, scale);
}

#if defined(__x86_64__)
template <typename Curve>
__attribute__ ((target ("avx2"))) void curveAvx2 (ov::AdaaPair<Curve>& unit, ov::Pair* v, int count, double scale) noexcept
{
    unit.template flatBody<ov::PairTwice> (v, count, scale);
}

const bool avx2 = ov::simd::hasAvx2();
const CurvePass<OddCut> oddPass = avx2 ? curveAvx2<OddCut> : curveAnywhere<OddCut>;
const CurvePass<Square> evenPass = avx2 ? curveAvx2<Square> : curveAnywhere<Square>;
#else
const CurvePass<OddCut> oddPass = curveAnywhere<OddCut>;
const CurvePass<Square> evenPass = curveAnywhere<Square>;
#endif
} // namespace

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
    n = std::clamp (n, 0, (int) ov::OversamplerPairF::maxBlock);

    // The sound waits COLOUR_LATENCY samples; the colour is made from it meanwhile.
    Lanes waited[ov::OversamplerPairF::maxBlock];
    for (int i = 0; i < n; ++i)
    {
        waited[i] = cy[(cp - COLOUR_LATENCY) & (ring - 1)];
        cy[cp] = y[i];
        cp = (cp + 1) & (ring - 1);
    }

    Lanes added[ov::OversamplerPairF::maxBlock];
    ov::Pair* v = os.up (y, n);
    if (colour == 1)
    {
        oddPass (odd, v, 4 * n, rt);
        os.down (added);
        const double perRt = 1.0 / rt;
        for (int i = 0; i < n; ++i)
            y[i] = waited[i] + added[i] * perRt;
    }
    else
    {
        evenPass (even, v, 4 * n, 1.0);
        os.down (added);
        for (int i = 0; i < n; ++i)
        {
            const Lanes e = amount * (0.4 + 0.6 * std::min (1.0, -0.1 * both[i])) * added[i];
            dc = dcA * (dc + e - dcx);
            dcx = e;
            y[i] = waited[i] + dc;
        }
    }
}

} // namespace comp
