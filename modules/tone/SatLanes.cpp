/*
 * Copies each half-band tap into four lanes, so that one multiply serves the up and down filters
 * of both channels.
 */
#include "SatLanes.h"

#include "dsp/OvHalfband.h"

#include <cstddef>
#include <vector>

namespace sat
{

namespace
{
std::vector<Quad> quadsOf (const std::vector<double>& taps)
{
    std::vector<Quad> q (taps.size());
    for (std::size_t t = 0; t < taps.size(); ++t)
        q[t] = Quad { taps[t], taps[t], taps[t], taps[t] };
    return q;
}
} // namespace

const Quad* hbQuads()
{
    // Built on the first call, which allocates; the pointer stays valid because the vector never
    // changes.
    static const std::vector<Quad> table = quadsOf (ov::hbCoeffs());
    return table.data();
}

const Quad* hb2Quads()
{
    static const std::vector<Quad> table = quadsOf (ov::hb2Coeffs());
    return table.data();
}

const Quad* hb3Quads()
{
    static const std::vector<Quad> table = quadsOf (ov::hb3Coeffs());
    return table.data();
}

} // namespace sat
