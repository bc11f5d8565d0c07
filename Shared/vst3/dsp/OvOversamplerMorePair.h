#pragma once

#include "OvHalfbandPair.h"

namespace ov
{

/** OversamplerMore for two channels at once (left and right in the two lanes of each Pair) and a
    block at a time: the same 23-tap half-band, the same delay, the same stage inputs in the same
    order. As with OversamplerPair, up() makes the block's samples at twice the rate, the caller
    turns them into its results in place, in time order, and down() filters them back. */
class OversamplerMorePair
{
public:
    /** The delay of the path in samples of the rate it is fed, as for OversamplerMore. */
    static constexpr int delay = 12;
    /** The most input samples in one block (the 4x samples of a full OversamplerPair block). */
    static constexpr int maxBlock = 512;

    OversamplerMorePair();

    void reset();

    /** Takes n (1..maxBlock) samples and returns their 2n samples at twice the rate (even, odd,
        even, ...), which the stage is to replace by its results before down() is called. */
    Pair* up (const Pair* in, int n) noexcept;

    /** The block's n results at the input rate, from the stage results now in the 2n samples. */
    void down (Pair* out) noexcept;

private:
    static constexpr int D3 = 6;              ///< odd taps
    static constexpr int xHistory = 2 * D3 - 1; ///< inputs the up filter reaches back
    static constexpr int eHistory = D3;        ///< even results the down path reads late
    static constexpr int oHistory = 2 * D3;    ///< odd results the down filter reaches back

    const double* H3;
    Pair x[xHistory + maxBlock];
    Pair v[2 * maxBlock];
    Pair e[eHistory + maxBlock];
    Pair o[oHistory + maxBlock];
    int blockSize = 0;
};

} // namespace ov
