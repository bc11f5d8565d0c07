#pragma once

#include "OvHalfband.h"

namespace ov
{

/** Two floats, one per lane: a sample of both channels in single precision. */
using PairF = float __attribute__ ((vector_size (8)));

/** The 4x path of Oversampler for two channels at once (left and right in the two lanes of each
    sample) and a block at a time: the same two half-band stages with the same tables, the same
    delay, the same stage inputs in the same order. Without a stage call between samples the
    filters run over the whole block, several samples per instruction on processors with AVX2
    (the build is picked once, while the library loads).

    The filters run on samples of type S: Pair (doubles), or PairF (floats, the taps rounded to
    float) for a stage whose result is a small part of the sound: what the filters round there is
    about 1e-7 of the level going through them, and they go twice as wide (eight wide with
    AVX-512). Either way the stage sees and gives doubles.

    A block goes through in three steps: up() makes the block's 4x samples, in time order, the
    caller's stage turns them into its results in place, and down() filters the results back to
    the base rate. The stage may keep state of its own between blocks; it only has to treat the
    samples in time order. */
template <typename S>
class OversamplerPairOf
{
public:
    /** The delay of the path in base-rate samples, as for Oversampler. */
    static constexpr int latency = 80;
    /** The most base-rate samples in one block. */
    static constexpr int maxBlock = 128;

    OversamplerPairOf();

    void reset();

    /** Takes n (1..maxBlock) base-rate samples and returns their 4n 4x-rate samples, which the
        stage is to replace by its results before down() is called. */
    Pair* up (const Pair* in, int n) noexcept;

    /** The block's n base-rate results, from the stage results now in the 4x samples. */
    void down (Pair* out) noexcept;

    /** up(), stage (samples, 4n), down(): the whole path for one block. */
    template <typename Stage>
    void process (const Pair* in, Pair* out, int n, Stage&& stage)
    {
        Pair* v = up (in, n);
        stage (v, 4 * n);
        down (out);
    }

    // History lengths: what each filter reaches back from the newest sample it reads.
    static constexpr int xHistory = 71;  ///< base-rate input
    static constexpr int uHistory = 15;  ///< 2x-rate samples into the inner stage
    static constexpr int eHistory = 8;   ///< even 4x results
    static constexpr int oHistory = 16;  ///< odd 4x results
    static constexpr int weHistory = 36; ///< even 2x results
    static constexpr int woHistory = 72; ///< odd 2x results

    /** The buffers of one pair, each a block behind its history (plain data, copyable). */
    struct Buffers
    {
        S x[xHistory + maxBlock];
        S u[uHistory + 2 * maxBlock];
        Pair v[4 * maxBlock]; ///< the 4x samples as the stage sees them
        S e[eHistory + 2 * maxBlock];
        S o[oHistory + 2 * maxBlock];
        S we[weHistory + maxBlock];
        S wo[woHistory + maxBlock];
    };

    /** The number type of the taps and of S's lanes. */
    using Tap = std::remove_cv_t<std::remove_reference_t<decltype (S {}[0])>>;

private:
    const Tap* H;  ///< the outer stage's table (36 odd taps)
    const Tap* H2; ///< the inner stage's table (8 odd taps)
    Buffers b;
    int blockSize = 0; ///< the block now between up() and down()
};

/** The filters in double precision. */
using OversamplerPair = OversamplerPairOf<Pair>;
/** The filters in single precision. */
using OversamplerPairF = OversamplerPairOf<PairF>;

extern template class OversamplerPairOf<Pair>;
extern template class OversamplerPairOf<PairF>;

} // namespace ov
