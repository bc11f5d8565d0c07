#pragma once

#include "OvHalfband.h"

namespace ov
{

/** The 4x path of Oversampler for two channels at once (left and right in the two lanes of each
    Pair) and a block at a time: the same two half-band stages with the same tables, the same
    delay, the same stage inputs in the same order. Without a stage call between samples the
    filters run over the whole block, two samples per instruction on processors with AVX2 (the
    build is picked once, while the library loads).

    A block goes through in three steps: up() makes the block's 4x samples, in time order, the
    caller's stage turns them into its results in place, and down() filters the results back to
    the base rate. The stage may keep state of its own between blocks; it only has to treat the
    samples in time order. */
class OversamplerPair
{
public:
    /** The delay of the path in base-rate samples, as for Oversampler. */
    static constexpr int latency = 80;
    /** The most base-rate samples in one block. */
    static constexpr int maxBlock = 128;

    OversamplerPair();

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
        Pair x[xHistory + maxBlock];
        Pair u[uHistory + 2 * maxBlock];
        Pair v[4 * maxBlock];
        Pair e[eHistory + 2 * maxBlock];
        Pair o[oHistory + 2 * maxBlock];
        Pair we[weHistory + maxBlock];
        Pair wo[woHistory + maxBlock];
    };

private:
    const double* H;  ///< the outer stage's table (36 odd taps)
    const double* H2; ///< the inner stage's table (8 odd taps)
    Buffers b;
    int blockSize = 0; ///< the block now between up() and down()
};

} // namespace ov
