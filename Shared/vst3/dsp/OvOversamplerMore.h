#pragma once

#include "OvHalfband.h"


namespace ov
{

/** One more doubling of the rate (typically 4x -> 8x inside an Oversampler stage), through the
    23-tap half-band. Fixed rings, nothing allocated after construction. */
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
    static constexpr int D3 = 6;

    const double* H3;
    double x[32];
    double w[64];
    int i = 0;
};

template <typename Stage>
double OversamplerMore::step (double in, Stage&& stage)
{
    x[i & 31] = in;

    double o = 0.0;
    for (int t = 0; t < D3; ++t)
        o += H3[t] * (x[(i - D3 - t) & 31] + x[(i - D3 + 1 + t) & 31]);

    w[(2 * i) & 63] = callStage (stage, x[(i - D3) & 31], 0);
    w[(2 * i + 1) & 63] = callStage (stage, 2.0 * o, 1);

    const int c = 2 * (i - D3);
    double y = 0.5 * w[c & 63];
    for (int t = 0; t < D3; ++t)
        y += H3[t] * (w[(c - 2 * t - 1) & 63] + w[(c + 2 * t + 1) & 63]);

    i = (i + 1) & 65535;
    return y;
}

} // namespace ov
