#pragma once

#include "SatLanes.h"

#include "dsp/OvOversamplerMore.h"

namespace sat
{

/** ov::OversamplerMore for both channels at once, with the same slot layout as
    StereoOversampler; per channel the same samples as ov::OversamplerMore. */
class StereoOversamplerMore
{
public:
    static constexpr int delay = ov::OversamplerMore::delay;

    StereoOversamplerMore();

    void reset();
    /** Every ring holds values below `below` in magnitude. */
    bool faded (double below) const noexcept;

    /** One sample of each channel in, one out; calls stage twice, in time order. */
    template <typename Stage>
    SAT_INLINE Pair step (Pair in, Stage&& stage);

private:
    static constexpr int D3 = 6;
    static constexpr int N = 16;

    Quad x[2 * N];
    Pair w[N];
    const Quad* H3;
    Pair wLast {};
    unsigned i = 0;
};

template <typename Stage>
SAT_INLINE Pair StereoOversamplerMore::step (Pair in, Stage&& stage)
{
    const unsigned k = i & (N - 1);
    const Quad* win = x + ((i - (2 * D3 - 1)) & (N - 1));
    const FoldedQuad<D3> s (H3, win, in, wLast);
    x[k] = x[k + N] = quadOf (in, wLast);
    const Pair y = 0.5 * w[(i - D3) & (N - 1)] + s.down;

    const Pair even = stage (lowPair (win[D3 - 1]));
    const Pair odd = stage (2.0 * s.up);
    w[k] = even;
    wLast = odd;
    ++i;
    return y;
}

} // namespace sat
