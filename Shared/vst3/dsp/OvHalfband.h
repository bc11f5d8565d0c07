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

/** Runs an oversampled stage on one sample, passing its phase too when the stage takes one. */
template <typename Stage>
inline double callStage (Stage& stage, double v, int phase)
{
    if constexpr (std::is_invocable_v<Stage&, double, int>)
        return stage (v, phase);
    else
        return stage (v);
}

} // namespace ov
