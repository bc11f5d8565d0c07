#pragma once

#include "OvHalfbandPair.h"

#include <type_traits>
#include <vector>

namespace ov
{

/** The odd-index taps (M + 1) / 2 of a Kaiser-windowed half-band low-pass of length 2M + 1,
    scaled so that they sum to 0.25. The centre tap 0.5 and the zero even taps are implied. */
std::vector<double> halfband (int M, double beta);

/** The shared tables, made once on first use (thread-safe) and kept until program exit. */
const std::vector<double>& hbCoeffs();  ///< halfband (71, 10.5): 36 taps, the 143-tap stage 1x <-> 2x
const std::vector<double>& hb2Coeffs(); ///< halfband (15, 13): 8 taps, the 31-tap stage 2x <-> 4x
const std::vector<double>& hb3Coeffs(); ///< halfband (11, 12): 6 taps, the 23-tap stage 4x <-> 8x

/** The same three tables with each tap in both lanes, for foldedSum (made once, like the tables). */
const Pair* hbPairs();
const Pair* hb2Pairs();
const Pair* hb3Pairs();

/** The same with each tap in all four lanes, for the two-channel rings. */
const Quad* hbQuads();
const Quad* hb2Quads();
const Quad* hb3Quads();

/** The tables of the slots of sample type L (one channel: hbPairs ..., two: hbQuads ...). */
template <typename L>
struct Tables;

template <>
struct Tables<double>
{
    static const Pair* outer() { return hbPairs(); }
    static const Pair* inner() { return hb2Pairs(); }
    static const Pair* more() { return hb3Pairs(); }
};

template <>
struct Tables<Pair>
{
    static const Quad* outer() { return hbQuads(); }
    static const Quad* inner() { return hb2Quads(); }
    static const Quad* more() { return hb3Quads(); }
};

/** Runs an oversampled stage on one sample, passing its phase too when the stage takes one. */
template <typename Stage, typename L>
inline __attribute__ ((always_inline)) L callStage (Stage& stage, L v, int phase)
{
    if constexpr (std::is_invocable_v<Stage&, L, int>)
        return stage (v, phase);
    else
        return stage (v);
}

} // namespace ov
