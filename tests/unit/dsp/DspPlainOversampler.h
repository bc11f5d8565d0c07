/*
 * Each call of step takes one sample up through half-band filters, hands the finer points to the
 * caller's stage in time order, and filters the results back down to one sample. PlainOversampler
 * nests two doublings for four points a sample; PlainOversamplerMore makes one, for two. The rings
 * start at zero and carry history between calls, so each signal needs its own object.
 */
#pragma once

// The oversamplers written the plain way, one masked ring per signal and one scalar sum per
// filter, straight from their definition: the reference the fast blocks are checked against.

#include "dsp/OvHalfband.h"

namespace dsptest
{

struct PlainOversampler
{
    const double* H = ov::hbCoeffs().data();
    const double* H2 = ov::hb2Coeffs().data();
    double x[128] {}, w[256] {}, bx[64] {}, bw[128] {};
    int i = 0, j = 0;

    template <typename Stage>
    double step (double in, Stage&& stage)
    {
        x[i & 127] = in;
        double o = 0.0;
        for (int t = 0; t < 36; ++t)
            o += H[t] * (x[(i - 36 - t) & 127] + x[(i - 35 + t) & 127]);
        // The even point is the delayed input itself (centre tap 0.5, doubled); the odd one is the
        // sum, doubled to keep the level.
        const double up[2] = { x[(i - 36) & 127], 2.0 * o };
        for (int h = 0; h < 2; ++h)
        {
            bx[j & 63] = up[h];
            double o2 = 0.0;
            for (int t = 0; t < 8; ++t)
                o2 += H2[t] * (bx[(j - 8 - t) & 63] + bx[(j - 7 + t) & 63]);
            bw[(2 * j) & 127] = stage (bx[(j - 8) & 63], 2 * h);
            bw[(2 * j + 1) & 127] = stage (2.0 * o2, 2 * h + 1);
            const int c2 = 2 * (j - 8);
            double y2 = 0.5 * bw[c2 & 127];
            for (int t = 0; t < 8; ++t)
                y2 += H2[t] * (bw[(c2 - 2 * t - 1) & 127] + bw[(c2 + 2 * t + 1) & 127]);
            w[(2 * i + h) & 255] = y2;
            ++j;
        }
        // The delay is 36 samples up, 36 down and 8 + 8 at twice the rate inside: 36 + 36 + 8 =
        // 80.
        const int c = 2 * (i - 36);
        double y = 0.5 * w[c & 255];
        for (int t = 0; t < 36; ++t)
            y += H[t] * (w[(c - 2 * t - 1) & 255] + w[(c + 2 * t + 1) & 255]);
        // 65536 is a multiple of each ring length, so the wrap leaves the masked positions in
        // step.
        i = (i + 1) & 65535;
        j &= 65535;
        return y;
    }
};

struct PlainOversamplerMore
{
    const double* H3 = ov::hb3Coeffs().data();
    double x[32] {}, w[64] {};
    int i = 0;

    template <typename Stage>
    double step (double in, Stage&& stage)
    {
        x[i & 31] = in;
        double o = 0.0;
        for (int t = 0; t < 6; ++t)
            o += H3[t] * (x[(i - 6 - t) & 31] + x[(i - 5 + t) & 31]);
        w[(2 * i) & 63] = stage (x[(i - 6) & 31], 0);
        w[(2 * i + 1) & 63] = stage (2.0 * o, 1);
        // Six samples up and six down make 12 at the rate this runs at, or 3 base samples inside a
        // 4x stage.
        const int c = 2 * (i - 6);
        double y = 0.5 * w[c & 63];
        for (int t = 0; t < 6; ++t)
            y += H3[t] * (w[(c - 2 * t - 1) & 63] + w[(c + 2 * t + 1) & 63]);
        i = (i + 1) & 65535;
        return y;
    }
};

} // namespace dsptest
