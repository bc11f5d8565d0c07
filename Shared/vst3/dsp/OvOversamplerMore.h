#pragma once

#include "OvHalfbandStep.h"

namespace ov
{

/** One more doubling of the rate (typically 4x -> 8x inside an Oversampler stage), through the
    23-tap half-band (delay: 12 samples of the rate it is fed), for samples of type L. */
template <typename L>
using OversamplerMoreOf = HalfbandStep<6, L>;

/** One channel at a time. */
using OversamplerMore = OversamplerMoreOf<double>;

} // namespace ov
