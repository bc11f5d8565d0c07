#pragma once

#include "OvHalfband.h"


namespace ov
{

/** Runs a per-sample stage at four times the base rate through two linear-phase half-band
    stages (1x -> 2x -> 4x and back). Fixed rings, nothing allocated after construction. */
class Oversampler
{
public:
    /** The delay of step() in base-rate samples (71 + 1 in the outer stage, 8 in the inner). */
    static constexpr int latency = 80;

    Oversampler();

    void reset();

    /** One base-rate sample in, one out. Calls stage four times, in time order, with each 4x-rate
        sample, and with its phase 0..3 too when the stage takes (double, int); uses what it returns. */
    template <typename Stage>
    double step (double in, Stage&& stage);

private:
    static constexpr int D = 36;
    static constexpr int D2 = 8;

    const double* H;
    const double* H2;
    double x[128];
    double w[256];
    double bx[64];
    double bw[128];
    int i = 0;
    int j = 0;
};

template <typename Stage>
double Oversampler::step (double in, Stage&& stage)
{
    x[i & 127] = in;

    double o = 0.0;
    for (int t = 0; t < D; ++t)
        o += H[t] * (x[(i - D - t) & 127] + x[(i - D + 1 + t) & 127]);

    const double up[2] = { x[(i - D) & 127], 2.0 * o };

    for (int h = 0; h < 2; ++h)
    {
        bx[j & 63] = up[h];
        double o2 = 0.0;
        for (int t = 0; t < D2; ++t)
            o2 += H2[t] * (bx[(j - D2 - t) & 63] + bx[(j - D2 + 1 + t) & 63]);

        bw[(2 * j) & 127] = callStage (stage, bx[(j - D2) & 63], 2 * h);
        bw[(2 * j + 1) & 127] = callStage (stage, 2.0 * o2, 2 * h + 1);

        const int c2 = 2 * (j - D2);
        double y2 = 0.5 * bw[c2 & 127];
        for (int t = 0; t < D2; ++t)
            y2 += H2[t] * (bw[(c2 - 2 * t - 1) & 127] + bw[(c2 + 2 * t + 1) & 127]);
        w[(2 * i + h) & 255] = y2;

        ++j;
    }

    const int c = 2 * (i - D);
    double y = 0.5 * w[c & 255];
    for (int t = 0; t < D; ++t)
        y += H[t] * (w[(c - 2 * t - 1) & 255] + w[(c + 2 * t + 1) & 255]);

    i = (i + 1) & 65535;
    j &= 65535;
    return y;
}

} // namespace ov
