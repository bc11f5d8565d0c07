/*
 * Passes a signal through a selectable saturation curve at four to sixteen times the sample rate.
 * tune must come first: it picks the curve, delay and shelf numbers and ends in clear. step then
 * takes each sample up in rate, through the delay ring and the extra doublings, to inner, whose
 * filter states scrub keeps finite.
 */
#include "SatVoice.h"

#include "SatCurves.h"

#include <cmath>

namespace sat
{

namespace
{
constexpr double pi = 3.14159265358979323846;

inline void scrubValue (double& v)
{
    if (! std::isfinite (v) || (v > -1e-20 && v < 1e-20))
        v = 0.0;
}
} // namespace

void Voice::tune (int m, int d, double b, int extra, double sampleRate)
{
    model = m;
    depth = d;
    // A delay in quarter-samples: 5 samples left after the subtraction give 20. It must stay
    // within 0..31, the reach of ring.
    pad = (int) std::lround (((double) extra - (m == modelIron ? 0.0 : OWN[d])) * 4.0);
    const double K = std::tan (pi * 3000.0 / (sampleRate * 4.0 * (double) (1 << d)));
    // The shelf has gain 1 at the bottom, (e0 + e1) / (1 + ea), and 2 at the very top, (e0 - e1) /
    // (1 - ea).
    e0 = (2.0 + K) / (1.0 + K);
    e1 = (K - 2.0) / (1.0 + K);
    ea = (K - 1.0) / (1.0 + K);
    clear (b);
}

void Voice::clear (double b)
{
    os.reset();
    more[0].reset();
    more[1].reset();
    for (double& v : ring)
        v = 0.0;
    index = 0;
    pre = sat = de = core = 0.0;
    // Silence reaches the curve as the bare bias, so the averaging starts from b and not from 0.
    switch (model)
    {
        case modelTape: adaa.reset (b, tapeIntegral); break;
        case modelTube: adaa.reset (b, tubeIntegral); break;
        case modelDiode: adaa.reset (b, diodeIntegral); break;
        case modelFold: adaa.reset (b, foldIntegral); break;
        default: adaa.clear(); adaa.x1 = b; break; // the iron curve runs without averaging
    }
}

void Voice::scrub()
{
    scrubValue (pre);
    scrubValue (sat);
    scrubValue (de);
    scrubValue (core);
}

inline double Voice::inner (double v, const Drive& d)
{
    switch (model)
    {
        case modelTape:
        {
            // Pre-emphasis, the curve, and the exact inverse shelf.
            const double p = e0 * v + pre;
            pre = e1 * v - ea * p;
            const double s = (adaa.flat (d.k * p + d.b, tapeCurve, tapeIntegral) - d.rb) / (d.k * d.sb);
            const double y = (s + ea * sat - e1 * de) / e0;
            sat = s;
            de = y;
            return y;
        }
        case modelIron:
            // Only the band below about 140 Hz is saturated; the rest passes.
            core += d.coreA * (v - core);
            // The 1.6 drives the core band harder and is divided out again.
            return (v - core) + (ironCurve (1.6 * d.k * core + d.b) - d.rb) / (1.6 * d.k * d.sb);
        case modelTube:
            return (adaa.flat (d.k * v + d.b, tubeCurve, tubeIntegral) - d.rb) / (d.k * d.sb);
        case modelDiode:
            return (adaa.flat (d.k * v + d.b, diodeCurve, diodeIntegral) - d.rb) / (d.k * d.sb);
        default:
            return (adaa.flat (d.k * v + d.b, foldCurve, foldIntegral) - d.rb) / (d.k * d.sb);
    }
}

double Voice::step (double x, const Drive& d)
{
    return os.step (x, [this, &d] (double v) {
        // Written before the read, so a pad of 0 gives back v itself.
        ring[index] = v;
        const double u = ring[(index - pad) & 31];
        index = (index + 1) & 31;
        if (depth == 0)
            return inner (u, d);
        if (depth == 1)
            return more[0].step (u, [this, &d] (double w) { return inner (w, d); });
        return more[0].step (u, [this, &d] (double w) {
            return more[1].step (w, [this, &d] (double z) { return inner (z, d); });
        });
    });
}

} // namespace sat
