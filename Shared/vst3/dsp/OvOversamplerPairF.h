#pragma once

#include "OvHalfbandPair.h"
#include "OvOversamplerPair.h"

namespace ov
{

/** Two floats, one per lane: a sample of both channels in single precision. */
using PairF = float __attribute__ ((vector_size (8)));

/** OversamplerPair's path in single precision: the same two half-band stages with the same taps
    (rounded to float), the same delay and the same up(), stage, down() steps, with the stage
    still seeing and giving doubles. Four samples per instruction on processors with AVX2 (twice
    as many as the double path) and eight with AVX-512, for a stage whose result is a small part
    of the sound: what the filters round is about 1e-7 of the level going through them. */
class OversamplerPairF
{
public:
    static constexpr int latency = OversamplerPair::latency;
    static constexpr int maxBlock = OversamplerPair::maxBlock;

    OversamplerPairF();

    void reset();

    /** Takes n (1..maxBlock) base-rate samples and returns their 4n 4x-rate samples, which the
        stage is to replace by its results before down() is called. */
    Pair* up (const Pair* in, int n) noexcept;

    /** The block's n base-rate results, from the stage results now in the 4x samples. */
    void down (Pair* out) noexcept;

    /** The buffers, laid out as OversamplerPair's (plain data, copyable). */
    struct Buffers
    {
        PairF x[OversamplerPair::xHistory + maxBlock];
        PairF u[OversamplerPair::uHistory + 2 * maxBlock];
        Pair v[4 * maxBlock]; ///< the 4x samples as the stage sees them
        PairF e[OversamplerPair::eHistory + 2 * maxBlock];
        PairF o[OversamplerPair::oHistory + 2 * maxBlock];
        PairF we[OversamplerPair::weHistory + maxBlock];
        PairF wo[OversamplerPair::woHistory + maxBlock];
    };

private:
    const float* H;  ///< the outer stage's taps
    const float* H2; ///< the inner stage's taps
    Buffers b;
    int blockSize = 0;
};

} // namespace ov
