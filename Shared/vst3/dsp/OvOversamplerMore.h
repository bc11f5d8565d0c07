#pragma once

#include "OvHalfband.h"


namespace ov
{

/** One more doubling of the rate (typically 4x -> 8x inside an Oversampler stage), through the
    23-tap half-band. Fixed rings, nothing allocated after construction. Up input and odd down
    results share one mirrored ring of two-lane slots, as in Oversampler. */
class OversamplerMore
{
public:
    /** The delay of step() in samples of the rate it is fed (5 + 1 up, 6 down, at twice the rate). */
    static constexpr int delay = 12;
    /** The same in base-rate samples when it runs inside a 4x Oversampler stage. */
    static constexpr int latency = 3;

    OversamplerMore();

    void reset();

    /** One sample in, one out; calls stage twice, in time order, with each sample of the doubled
        rate, and with its phase 0..1 too when the stage takes (double, int). */
    template <typename Stage>
    double step (double in, Stage&& stage);

private:
    static constexpr int D3 = 6;     ///< odd taps
    static constexpr int N = 16;     ///< ring: holds the window of slots i - 11 .. i

    const Pair* H3;
    Pair x[2 * N];  ///< (input, odd result one sample older), written twice
    double w[N];    ///< even results, read D3 samples later
    double wLast = 0.0;
    unsigned i = 0; ///< inputs so far (modulo 2^32): the newest is in slot i mod N
};

template <typename Stage>
double OversamplerMore::step (double in, Stage&& stage)
{
    const unsigned k = i & (N - 1);
    const Pair* win = x + ((i - (2 * D3 - 1)) & (N - 1)); // the oldest slot
    const Folded<D3> s (H3, win, in, wLast);
    x[k] = x[k + N] = Pair { in, wLast };
    const double y = 0.5 * w[(i - D3) & (N - 1)] + s.down;

    const double even = callStage (stage, win[D3 - 1][0], 0);
    const double odd = callStage (stage, 2.0 * s.up, 1);
    w[k] = even;
    wLast = odd;
    ++i;
    return y;
}

} // namespace ov
