#pragma once

// The saturator runs both channels side by side: one value per channel in a two-lane vector, and
// the filters of the oversamplers with both channels' up and down paths in one four-lane slot.
// Four-lane values live only inside inlined code and never cross a call.

#include "dsp/OvHalfbandPair.h"

// Four-lane values are passed only between always-inlined functions, so the ABI note does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace sat
{

using ov::Pair; ///< (left, right)
using ov::Quad; ///< two Pairs side by side

#define SAT_INLINE inline __attribute__ ((always_inline))
#define SAT_INLINE_LAMBDA __attribute__ ((always_inline))

SAT_INLINE Pair lowPair (const Quad& q) { return Pair { q[0], q[1] }; }
SAT_INLINE Pair highPair (const Quad& q) { return Pair { q[2], q[3] }; }
SAT_INLINE Quad quadOf (Pair lo, Pair hi) { return Quad { lo[0], lo[1], hi[0], hi[1] }; }

} // namespace sat

#pragma GCC diagnostic pop
