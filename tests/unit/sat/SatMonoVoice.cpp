/*
 * Runs one saturator channel a sample at a time, as the reference the two-channel voice is
 * compared with. tune picks a member function for the flavour and depth and ends in clear; step
 * then sends each 4x sample through a ring delay, up to two further doublings and the curve.
 * Filter and averaging memories carry over between samples, so input must arrive in order.
 */
#include "SatMonoVoice.h"

#include "tone/SatCurves.h"

#include <cmath>

namespace sattest
{

using namespace sat;

namespace
{
constexpr double pi = 3.14159265358979323846;

inline void scrubValue (double& v)
{
    // A NaN in pre or core feeds back into itself, so it would never leave without this.
    if (! std::isfinite (v) || (v > -1e-20 && v < 1e-20))
        v = 0.0;
}
} // namespace

template <int M>
[[gnu::always_inline]] inline double MonoVoice::inner (double v, const Drive& d)
{
    if constexpr (M == modelTape)
    {
        // Pre-emphasis, the curve, and the exact inverse shelf.
        const double p = e0 * v + pre;
        pre = e1 * v - ea * p;
        // With rb the curve's value at b and inv one over k times its slope there, silence stays
        // at zero and quiet input keeps unity gain.
        const double s = (adaa.flat (d.k * p + d.b, tapeCurve, tapeIntegral) - d.rb) * d.inv;
        const double y = (s + ea * sat - e1 * de) * invE0;
        sat = s;
        de = y;
        return y;
    }
    else if constexpr (M == modelIron)
    {
        // Only the band below about 140 Hz is saturated; the rest passes.
        core += d.coreA * (v - core);
        // 1.6 times 0.625 is 1, so the harder push into the curve leaves quiet bass at its level.
        return (v - core) + (ironCurve (1.6 * d.k * core + d.b) - d.rb) * (d.inv * 0.625);
    }
    else if constexpr (M == modelTube)
        return (adaa.flat (d.k * v + d.b, tubeCurve, tubeIntegral) - d.rb) * d.inv;
    else if constexpr (M == modelDiode)
        return (adaa.flat (d.k * v + d.b, diodeCurve, diodeIntegral) - d.rb) * d.inv;
    else
        return (adaa.flat (d.k * v + d.b, foldCurve, foldIntegral) - d.rb) * d.inv;
}

template <int M, int D>
double MonoVoice::stepAs (double x, const Drive& d)
{
    auto curveAt = [this, &d] (double v) { return inner<M> (v, d); };
    return os.step (x, [this, &curveAt] (double v) {
        ring[index] = v;
        // The write comes first, so a pad of 0 returns v itself; the ring's length limits pad to 0
        // to 31.
        const double u = ring[(index - pad) & 31];
        index = (index + 1) & 31;
        if constexpr (D == 0)
            return curveAt (u);
        else if constexpr (D == 1)
            return more[0].step (u, curveAt);
        else
            return more[0].step (u, [this, &curveAt] (double w) { return more[1].step (w, curveAt); });
    });
}

void MonoVoice::tune (int m, int d, double b, int extra, double sampleRate)
{
    static constexpr Run runs[modelCount][3] = {
        { &MonoVoice::stepAs<0, 0>, &MonoVoice::stepAs<0, 1>, &MonoVoice::stepAs<0, 2> },
        { &MonoVoice::stepAs<1, 0>, &MonoVoice::stepAs<1, 1>, &MonoVoice::stepAs<1, 2> },
        { &MonoVoice::stepAs<2, 0>, &MonoVoice::stepAs<2, 1>, &MonoVoice::stepAs<2, 2> },
        { &MonoVoice::stepAs<3, 0>, &MonoVoice::stepAs<3, 1>, &MonoVoice::stepAs<3, 2> },
        { &MonoVoice::stepAs<4, 0>, &MonoVoice::stepAs<4, 1>, &MonoVoice::stepAs<4, 2> },
    };
    model = m;
    depth = d;
    run = runs[m][d];
    pad = (int) std::lround (((double) extra - (m == modelIron ? 0.0 : OWN[d])) * 4.0);
    // K follows the rate the curve runs at, 768 kHz for depth 2 at 48 kHz; the shelf's gain is 1
    // at DC and 2 at Nyquist.
    const double K = std::tan (pi * 3000.0 / (sampleRate * 4.0 * (double) (1 << d)));
    e0 = (2.0 + K) / (1.0 + K);
    e1 = (K - 2.0) / (1.0 + K);
    ea = (K - 1.0) / (1.0 + K);
    invE0 = 1.0 / e0;
    clear (b);
}

void MonoVoice::clear (double b)
{
    os.reset();
    more[0].reset();
    more[1].reset();
    for (double& v : ring)
        v = 0.0;
    index = 0;
    pre = sat = de = core = 0.0;
    // Reads model, so tune must set it before calling here.
    switch (model)
    {
        case modelTape: adaa.reset (b, tapeIntegral); break;
        case modelTube: adaa.reset (b, tubeIntegral); break;
        case modelDiode: adaa.reset (b, diodeIntegral); break;
        case modelFold: adaa.reset (b, foldIntegral); break;
        default: adaa.clear(); adaa.x1 = b; break; // the iron curve runs without averaging
    }
}

void MonoVoice::scrub()
{
    scrubValue (pre);
    scrubValue (sat);
    scrubValue (de);
    scrubValue (core);
}

} // namespace sattest
