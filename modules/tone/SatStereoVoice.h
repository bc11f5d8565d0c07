#pragma once

#include "SatStereoAdaa.h"

#include "dsp/OvOversampler.h"
#include "dsp/OvOversamplerMore.h"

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

    /** Every memory, ring and history of the voice holds values below `below` in magnitude, so
        silence through it gives silence and leaves it as it is. */
    bool faded (double below) const noexcept;

    using Runner = void (*) (StereoVoice&, const double*, const double*, double*, double*, const Drive*, int);

    /** The builds of the run bodies: for any processor (plain); with AVX2 (wide, x86-64 only),
        which gives the same samples; and with AVX2 and fused multiply-adds (fused), one rounding
        fewer wherever a multiply meets an add, so within rounding of the other two. */
    enum class Build
    {
        plain,
        wide,
        fused
    };

    /** The body for flavour m at depth d in build b. tune() takes the fused one where the
        processor has it, else the wide one where it has AVX2; a test may set any. */
    static Runner runnerOf (int m, int d, Build b);

    /** The processor runs build b (and the build exists). */
    static bool available (Build b) noexcept;

private:
    /** Flavour M's body at depth d in build B; the bodies of each build are made in a file of
        their own from SatStereoVoiceRun.h. */
    template <int M, Build B>
    static Runner bodyOf (int d);

public:

    ov::OversamplerOf<Pair> os;
    ov::OversamplerMoreOf<Pair> more[2];
    Pair ring[32] {};
    int index = 0;
    int pad = 0;
    int model = 0;
    int depth = 0;
    double e0 = 1.0, e1 = 0.0, ea = 0.0, invE0 = 1.0;
    Pair pre {}, sat {}, de {}, core {};
    StereoAdaa adaa;
    Runner runner = nullptr;

    // At 4x (depth 0) a chunk runs in passes over plain runs of memory instead of through the
    // rings: both up stages over the whole chunk, the curve over all its 4x samples, both down
    // stages. Each run keeps in front of the chunk the history its filters reach back to.
    static constexpr int maxChunk = 128;
    static constexpr int HX = 72, HU2 = 16, HU4 = 32, HSE = 8, HSO = 16, HWE = 36, HWO = 72;
    Pair px[HX + maxChunk] {};        ///< base-rate input
    Pair pu2[HU2 + 2 * maxChunk] {};  ///< 2x up stream
    Pair pu4[HU4 + 4 * maxChunk] {};  ///< 4x up stream (the curve reads it pad samples late)
    Pair pse[HSE + 2 * maxChunk] {};  ///< curve results at the even 4x points
    Pair pso[HSO + 2 * maxChunk] {};  ///< curve results at the odd 4x points
    Pair pwe[HWE + maxChunk] {};      ///< 2x down results at the even 2x points
    Pair pwo[HWO + maxChunk] {};      ///< 2x down results at the odd 2x points

    // The averaged curve at 4x also runs in passes over a chunk: its arguments (after the
    // previous one), their antiderivatives (likewise) and the averaged values (after the seven
    // before them that the correction reaches back to). Scratch, rebuilt every chunk.
    Pair arg[1 + 4 * maxChunk] {};
    Pair anti[1 + 4 * maxChunk] {};
    Pair mean[8 + 4 * maxChunk] {};
};

} // namespace sat
