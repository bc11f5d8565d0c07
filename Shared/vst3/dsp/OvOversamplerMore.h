#pragma once

#include "OvOversampler.h"


// Two-channel slots (four lanes) pass only between always-inlined functions, so the ABI note
// does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ov
{

/** One more doubling of the rate (typically 4x -> 8x inside an Oversampler stage), through the
    23-tap half-band, for samples of type L as in OversamplerOf. Fixed rings, nothing allocated
    after construction. Up input and odd down results share one mirrored ring of slots, as in
    OversamplerOf. */
template <typename L>
class OversamplerMoreOf
{
public:
    /** The delay of step() in samples of the rate it is fed (5 + 1 up, 6 down, at twice the rate). */
    static constexpr int delay = 12;
    /** The same in base-rate samples when it runs inside a 4x Oversampler stage. */
    static constexpr int latency = 3;

    OversamplerMoreOf();

    void reset();

    /** Every ring holds values below `below` in magnitude. */
    bool faded (double below) const noexcept;

    /** One sample in, one out; calls stage twice, in time order, with each sample of the doubled
        rate, and with its phase 0..1 too when the stage takes (L, int). */
    template <typename Stage>
    OV_STEP_INLINE L step (L in, Stage&& stage);

private:
    using Slot = SlotOf<L>;
    using S = Slots<L>;
    static constexpr int D3 = 6;     ///< odd taps
    static constexpr int N = 16;     ///< ring: holds the window of slots i - 11 .. i

    const Slot* H3;
    Slot x[2 * N];  ///< (input, odd result one sample older), written twice
    L w[N];         ///< even results, read D3 samples later
    L wLast {};
    unsigned i = 0; ///< inputs so far (modulo 2^32): the newest is in slot i mod N
};

/** One channel at a time. */
using OversamplerMore = OversamplerMoreOf<double>;

template <typename L>
template <typename Stage>
OV_STEP_INLINE L OversamplerMoreOf<L>::step (L in, Stage&& stage)
{
    const unsigned k = i & (N - 1);
    const Slot* win = x + ((i - (2 * D3 - 1)) & (N - 1)); // the oldest slot
    const Folded<D3, L> s (H3, win, in, wLast);
    x[k] = x[k + N] = S::of (in, wLast);
    const L y = 0.5 * w[(i - D3) & (N - 1)] + s.down;

    const L even = callStage (stage, S::up (win[D3 - 1]), 0);
    const L odd = callStage (stage, (L) (2.0 * s.up), 1);
    w[k] = even;
    wLast = odd;
    ++i;
    return y;
}

extern template class OversamplerMoreOf<double>;
extern template class OversamplerMoreOf<Pair>;

} // namespace ov

#pragma GCC diagnostic pop
