#pragma once

#include "OvHalfbandStep.h"

// Two-channel slots (four lanes) pass only between always-inlined functions, so the ABI note
// does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ov
{

/** Runs a per-sample stage at four times the base rate through two linear-phase half-band
    stages (1x -> 2x through the 143-tap half-band, 2x -> 4x through the 31-tap one, and back),
    for samples of type L as in HalfbandStep. Fixed rings, nothing allocated after construction. */
template <typename L>
class OversamplerOf
{
public:
    /** The delay of step() in base-rate samples (71 + 1 in the outer stage, 8 in the inner). */
    static constexpr int latency = 80;

    void reset()
    {
        outer.reset();
        inner.reset();
    }

    /** Every ring holds values below `below` in magnitude. */
    bool faded (double below) const noexcept { return outer.faded (below) && inner.faded (below); }

    /** One base-rate sample in, one out. Calls stage four times, in time order, with each 4x-rate
        sample, and with its phase 0..3 too when the stage takes (L, int); uses what it returns. */
    template <typename Stage>
    OV_STEP_INLINE L step (L in, Stage&& stage)
    {
        return outer.step (in, [this, &stage] (L u, int half) OV_STEP_LAMBDA {
            return inner.step (u, [&stage, half] (L v, int quarter) OV_STEP_LAMBDA {
                return callStage (stage, v, 2 * half + quarter);
            });
        });
    }

private:
    HalfbandStep<36, L> outer;
    HalfbandStep<8, L> inner;
};

/** One channel at a time. */
using Oversampler = OversamplerOf<double>;

} // namespace ov

#pragma GCC diagnostic pop
