#pragma once

#include "SatLanes.h"

#include "dsp/OvOversampler.h"

namespace sat
{

/** ov::Oversampler for both channels at once: the same two half-band stages, each ring slot
    holding both channels' up-path input and one-sample-older odd down result, so one folded sum
    serves all four filters of a stage (one instruction per tap on processors with AVX). Per
    channel it does the same operations in the same order as ov::Oversampler, so it gives the same
    samples. The stage takes and returns both channels' 4x samples as a Pair. */
class StereoOversampler
{
public:
    static constexpr int latency = ov::Oversampler::latency;

    StereoOversampler();

    void reset();
    /** Every ring holds values below `below` in magnitude. */
    bool faded (double below) const noexcept;

    /** One base-rate sample of each channel in, one out; calls stage four times, in time order. */
    template <typename Stage>
    SAT_INLINE Pair step (Pair in, Stage&& stage);

private:
    static constexpr int D = 36;
    static constexpr int D2 = 8;
    static constexpr int N = 128;
    static constexpr int NW = 64;
    static constexpr int N2 = 2 * D2;

    template <typename Stage>
    SAT_INLINE Pair inner (Pair u, Stage& stage);

    Quad x[2 * N];   ///< (base-rate input, odd 2x result one sample older), written twice
    Quad bx[2 * N2]; ///< (2x-rate input, odd 4x result one sample older), written twice
    Pair w[NW];      ///< even 2x results, read D samples later
    Pair bw[N2];     ///< even 4x results, read D2 samples later
    const Quad* H;
    const Quad* H2;
    Pair wLast {};
    Pair bwLast {};
    unsigned i = 0;
    unsigned j = 0;
};

template <typename Stage>
SAT_INLINE Pair StereoOversampler::inner (Pair u, Stage& stage)
{
    const unsigned k = j & (N2 - 1);
    const Quad* win = bx + ((j + 1) & (N2 - 1));
    const FoldedQuad<D2> s (H2, win, u, bwLast);
    bx[k] = bx[k + N2] = quadOf (u, bwLast);
    const Pair down = 0.5 * bw[(j - D2) & (N2 - 1)] + s.down;

    const Pair even = stage (lowPair (win[D2 - 1]));
    const Pair odd = stage (2.0 * s.up);
    bw[k] = even;
    bwLast = odd;
    ++j;
    return down;
}

template <typename Stage>
SAT_INLINE Pair StereoOversampler::step (Pair in, Stage&& stage)
{
    const unsigned k = i & (N - 1);
    const Quad* win = x + ((i - (2 * D - 1)) & (N - 1));
    const FoldedQuad<D> s (H, win, in, wLast);
    x[k] = x[k + N] = quadOf (in, wLast);
    const Pair y = 0.5 * w[(i - D) & (NW - 1)] + s.down;

    const Pair even = inner (lowPair (win[D - 1]), stage);
    const Pair odd = inner (2.0 * s.up, stage);
    w[i & (NW - 1)] = even;
    wLast = odd;
    ++i;
    return y;
}

} // namespace sat
