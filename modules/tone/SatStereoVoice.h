#pragma once

#include "SatStereoAdaa.h"
#include "SatStereoOversampler.h"
#include "SatStereoOversamplerMore.h"

namespace sat
{

/** The drive values in effect for one base-rate sample of a voice, the same for both channels. */
struct Drive
{
    double k = 1.0;     ///< drive gain
    double b = 0.0;     ///< working point
    double rb = 0.0;    ///< the curve at the working point
    double inv = 1.0;   ///< 1 / (k × the curve's slope at the working point)
    double coreA = 0.0; ///< iron core smoothing
};

/** One flavour at one oversampling depth for both channels side by side: the 4x oversampler, up
    to two more doublings, a delay that pads every voice to the same total latency, the tape
    emphasis pair, the iron core and the antialiased curve, each memory holding both channels.
    Two voices let a flavour or depth change cross-fade. */
struct StereoVoice
{
    /** Set flavour m at depth d (doublings beyond 4x) around working point b, padding the voice to
        `extra` base samples beyond the 4x oversampler, then clear it. */
    void tune (int m, int d, double b, int extra, double sampleRate);

    /** Empty every memory; the curve's averaging restarts at working point b. */
    void clear (double b);

    /** n base-rate samples of both channels through the oversampled curve, drive[i] in effect for
        sample i. The input and output arrays may be the same. */
    void run (const double* inL, const double* inR, double* outL, double* outR, const Drive* drive, int n)
    {
        runner (*this, inL, inR, outL, outR, drive, n);
    }

    /** Zero the emphasis and core memories that are not finite or have fallen below 1e-20. */
    void scrub();

    using Runner = void (*) (StereoVoice&, const double*, const double*, double*, double*, const Drive*, int);

    StereoOversampler os;
    StereoOversamplerMore more[2];
    Pair ring[32] {};
    int index = 0;
    int pad = 0;
    int model = 0;
    int depth = 0;
    double e0 = 1.0, e1 = 0.0, ea = 0.0, invE0 = 1.0;
    Pair pre {}, sat {}, de {}, core {};
    StereoAdaa adaa;
    Runner runner = nullptr;
};

} // namespace sat
