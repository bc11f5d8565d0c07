#include "OvOversamplerMorePair.h"

#include "OvHalfband.h"

#include <algorithm>
#include <cstring>

namespace ov
{

OversamplerMorePair::OversamplerMorePair()
    : H3 (hb3Pairs())
{
    reset();
}

void OversamplerMorePair::reset()
{
    std::memset (x, 0, sizeof x);
    std::memset (v, 0, sizeof v);
    std::memset (e, 0, sizeof e);
    std::memset (o, 0, sizeof o);
    blockSize = 0;
}

Pair OversamplerMorePair::fold (const Pair* c) const noexcept
{
    // Summed in OversamplerMore's order (ov::Folded), so both give the same bits.
    return foldedSum<D3 - 1> (H3, c, c + 1) + H3[D3 - 1] * (c[1 - D3] + c[D3]);
}

Pair* OversamplerMorePair::up (const Pair* in, int count) noexcept
{
    const int n = blockSize = std::clamp (count, 0, maxBlock);
    std::copy (in, in + n, x + xHistory);
    // Input i sits at x[xHistory + i]: the even sample is the input D3 back, the odd one the
    // filter's output over the eleven before and after it.
    for (int i = 0; i < n; ++i)
    {
        const Pair* c = x + (D3 - 1) + i; // input i - D3
        v[2 * i] = c[0];
        v[2 * i + 1] = 2.0 * fold (c);
    }
    std::copy (x + n, x + n + xHistory, x);
    return v;
}

void OversamplerMorePair::down (Pair* out) noexcept
{
    const int n = blockSize;
    for (int i = 0; i < n; ++i)
    {
        e[eHistory + i] = v[2 * i];
        o[oHistory + i] = v[2 * i + 1];
    }
    // Result i: half the even result D3 back, and the odd results of inputs i - 12 .. i - 1
    // folded around the centre.
    for (int i = 0; i < n; ++i)
    {
        const Pair* c = o + oHistory + i - D3 - 1; // odd result of input i - 7
        out[i] = 0.5 * e[eHistory + i - D3] + fold (c);
    }
    std::copy (e + n, e + n + eHistory, e);
    std::copy (o + n, o + n + oHistory, o);
}

} // namespace ov
