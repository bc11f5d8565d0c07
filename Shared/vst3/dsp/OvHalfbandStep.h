#pragma once

#include "OvHalfband.h"

// Two-channel slots (four lanes) pass only between always-inlined functions, so the ABI note
// does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ov
{

#define OV_STEP_INLINE inline __attribute__ ((always_inline))
#define OV_STEP_LAMBDA __attribute__ ((always_inline))

/** One doubling of the rate through a linear-phase half-band of D odd taps (one of the shared
    tables: 36, 8 or 6), for samples of type L: one channel (double) or both side by side (Pair,
    the same operations on each lane, so each channel gets the bits the one-channel form gives
    it). Fixed rings, nothing allocated after construction.

    The up-path input and the odd results of the down path share one mirrored ring of slots (see
    OvHalfbandPair.h), so both filters run as one contiguous folded sum. The down path never needs
    the results of the current input: its newest odd tap is one sample old, so it is summed before
    the stage is called. */
template <int D, typename L>
class HalfbandStep
{
public:
    /** The delay of step() in samples of the rate it is fed (D - 1 + 1 up, D down, at twice the rate). */
    static constexpr int delay = 2 * D;
    /** The same in base-rate samples for the extra doubling inside a 4x Oversampler stage. */
    static constexpr int latency = delay / 4;

    HalfbandStep();

    void reset();

    /** Every ring holds values below `below` in magnitude. */
    bool faded (double below) const noexcept;

    /** One sample in, one out; calls stage twice, in time order, with each sample of the doubled
        rate, and with its phase 0..1 too when the stage takes (L, int); uses what it returns. */
    template <typename Stage>
    OV_STEP_INLINE L step (L in, Stage&& stage)
    {
        const unsigned k = i & (N - 1);
        const Slot* win = x + ((i - (2 * D - 1)) & (N - 1)); // the oldest slot
        const Folded<D, L> s (H, win, in, wLast);
        x[k] = x[k + N] = S::of (in, wLast);
        const L y = 0.5 * w[(i - D) & (NW - 1)] + s.down;

        const L even = callStage (stage, S::up (win[D - 1]), 0);
        const L odd = callStage (stage, (L) (2.0 * s.up), 1);
        w[i & (NW - 1)] = even;
        wLast = odd;
        ++i;
        return y;
    }

private:
    using Slot = SlotOf<L>;
    using S = Slots<L>;

    static constexpr int pow2Above (int v) { return v <= 1 ? 1 : 2 * pow2Above ((v + 1) / 2); }
    static constexpr int N = pow2Above (2 * D);  ///< ring of slots: holds the window i - (2 D - 1) .. i
    static constexpr int NW = pow2Above (D + 1); ///< ring of even results: holds i - D .. i

    const Slot* H;
    Slot x[2 * N]; ///< (input, odd result one sample older), written twice
    L w[NW];       ///< even results, read D samples later
    L wLast {};    ///< the newest odd result, for the next slot
    unsigned i = 0; ///< inputs so far (modulo 2^32): the newest is in slot i mod N
};

extern template class HalfbandStep<36, double>;
extern template class HalfbandStep<8, double>;
extern template class HalfbandStep<6, double>;
extern template class HalfbandStep<36, Pair>;
extern template class HalfbandStep<8, Pair>;
extern template class HalfbandStep<6, Pair>;

} // namespace ov

#pragma GCC diagnostic pop
