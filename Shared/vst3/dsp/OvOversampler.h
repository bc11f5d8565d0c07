#pragma once

#include "OvHalfband.h"


// Two-channel slots (four lanes) pass only between always-inlined functions, so the ABI note
// does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ov
{

#define OV_STEP_INLINE inline __attribute__ ((always_inline))

/** Runs a per-sample stage at four times the base rate through two linear-phase half-band
    stages (1x -> 2x -> 4x and back), for samples of type L: one channel (double) or both
    channels side by side (Pair, the same operations on each lane, so each channel gets the bits
    the one-channel form gives it). Fixed rings, nothing allocated after construction.

    Each stage keeps its up-path input and the odd results of its down path in one mirrored ring
    of slots (see OvHalfbandPair.h), so both filters of a stage run as one contiguous folded sum.
    A down path never needs the results of the current input: its newest odd tap is one sample
    old, so it is summed before the stage is called. */
template <typename L>
class OversamplerOf
{
public:
    /** The delay of step() in base-rate samples (71 + 1 in the outer stage, 8 in the inner). */
    static constexpr int latency = 80;

    OversamplerOf();

    void reset();

    /** Every ring holds values below `below` in magnitude. */
    bool faded (double below) const noexcept;

    /** One base-rate sample in, one out. Calls stage four times, in time order, with each 4x-rate
        sample, and with its phase 0..3 too when the stage takes (L, int); uses what it returns. */
    template <typename Stage>
    OV_STEP_INLINE L step (L in, Stage&& stage);

private:
    using Slot = SlotOf<L>;
    using S = Slots<L>;
    static constexpr int D = 36;      ///< odd taps of the outer stage
    static constexpr int D2 = 8;      ///< odd taps of the inner stage
    static constexpr int N = 128;     ///< outer ring: holds the window of slots i - 71 .. i
    static constexpr int NW = 64;     ///< ring of even 2x results: holds i - 36 .. i
    static constexpr int N2 = 2 * D2; ///< inner ring: the window of slots j - 15 .. j

    /** One 2x-rate sample through the inner stage: its two 4x points go to the stage (phases
        phase and phase + 1); returns the 2x-rate result of the down path. */
    template <typename Stage>
    OV_STEP_INLINE L inner (L u, int phase, Stage& stage);

    const Slot* H;
    const Slot* H2;
    Slot x[2 * N];   ///< (base-rate input, odd 2x result one sample older), written twice
    Slot bx[2 * N2]; ///< (2x-rate input, odd 4x result one sample older), written twice
    L w[NW];         ///< even 2x results, read D samples later
    L bw[N2];        ///< even 4x results, read D2 samples later
    L wLast {};      ///< the newest odd 2x result, for the next slot of x
    L bwLast {};     ///< the newest odd 4x result, for the next slot of bx
    unsigned i = 0;  ///< inputs so far (modulo 2^32): the newest is in slot i mod N of x
    unsigned j = 0;  ///< the same for bx, modulo N2
};

/** One channel at a time. */
using Oversampler = OversamplerOf<double>;

template <typename L>
template <typename Stage>
OV_STEP_INLINE L OversamplerOf<L>::inner (L u, int phase, Stage& stage)
{
    const unsigned k = j & (N2 - 1);
    const Slot* win = bx + ((j + 1) & (N2 - 1)); // the oldest slot, 2 D2 - 1 back
    const Folded<D2, L> s (H2, win, u, bwLast);
    bx[k] = bx[k + N2] = S::of (u, bwLast);
    const L down = 0.5 * bw[(j - D2) & (N2 - 1)] + s.down;

    const L even = callStage (stage, S::up (win[D2 - 1]), phase);
    const L odd = callStage (stage, (L) (2.0 * s.up), phase + 1);
    bw[k] = even;
    bwLast = odd;
    ++j;
    return down;
}

template <typename L>
template <typename Stage>
OV_STEP_INLINE L OversamplerOf<L>::step (L in, Stage&& stage)
{
    const unsigned k = i & (N - 1);
    const Slot* win = x + ((i - (2 * D - 1)) & (N - 1)); // the oldest slot
    const Folded<D, L> s (H, win, in, wLast);
    x[k] = x[k + N] = S::of (in, wLast);
    const L y = 0.5 * w[(i - D) & (NW - 1)] + s.down;

    const L even = inner (S::up (win[D - 1]), 0, stage);
    const L odd = inner ((L) (2.0 * s.up), 2, stage);
    w[i & (NW - 1)] = even;
    wLast = odd;
    ++i;
    return y;
}

extern template class OversamplerOf<double>;
extern template class OversamplerOf<Pair>;

} // namespace ov

#pragma GCC diagnostic pop
