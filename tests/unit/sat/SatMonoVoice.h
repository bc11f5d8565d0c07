#pragma once

#include "tone/SatStereoVoice.h"
#include "dsp/OvAdaa.h"
#include "dsp/OvOversampler.h"
#include "dsp/OvOversamplerMore.h"

namespace sattest
{

using sat::Drive;

/** One channel of the saturator's voice, sample by sample through the one-channel oversamplers and
    ov::Adaa: the form the two-channel voice must match sample for sample. */
struct MonoVoice
{
    /** Set flavour m at depth d (doublings beyond 4x) around working point b, padding the voice to
        `extra` base samples beyond the 4x oversampler, then clear it. */
    void tune (int m, int d, double b, int extra, double sampleRate);

    /** Empty every memory; the curve's averaging restarts at working point b. */
    void clear (double b);

    /** One base-rate sample through the oversampled curve. */
    double step (double x, const Drive& drive) { return (this->*run) (x, drive); }

    /** Zero the emphasis and core memories that are not finite or have fallen below 1e-20. */
    void scrub();

    ov::Oversampler os;
    ov::OversamplerMore more[2];
    double ring[32] {};
    int index = 0;
    int pad = 0;
    int model = 0;
    int depth = 0;
    double e0 = 1.0, e1 = 0.0, ea = 0.0;
    double pre = 0.0, sat = 0.0, de = 0.0, core = 0.0;
    ov::Adaa adaa;

private:
    using Run = double (MonoVoice::*) (double, const Drive&);

    /** step() for one flavour and depth, the curve inlined into the oversampled stage. */
    template <int M, int D>
    double stepAs (double x, const Drive& d);

    /** The flavour's curve at one oversampled sample. */
    template <int M>
    double inner (double v, const Drive& d);

    double invE0 = 1.0;
    Run run = &MonoVoice::stepAs<0, 0>;
};

} // namespace sattest
