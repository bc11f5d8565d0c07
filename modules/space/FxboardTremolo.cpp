/*
 * Turns one LFO into a low-band and a high-band gain for each side and applies them to the block
 * in place. In run, the settings glide, the LFO steps, moveWave smooths the shaped wave and
 * gainsFor mixes the three types by weight. The samples then ramp from the previous block's gains
 * to the new ones. In silence, slept moves the wave on instead.
 */
#include "FxboardTremolo.h"

#include "FxboardLayout.h"
#include "FxboardStep.h"

namespace fxboard
{

namespace
{
inline double trWave (double ph, double shape) noexcept
{
    const double s = std::sin (twoPi * ph);
    // Shape 50 gives k = 5 and shape 100 gives 20, nearly square. Shape 0 gives k = 0, where the
    // quotient would be 0 / 0, hence the plain sine.
    const double k = 20.0 * (shape / 100.0) * (shape / 100.0);
    return k < 0.001 ? s : std::tanh (k * s) / std::tanh (k);
}

/** The type's weights: Amp, Pan, Harmonic. */
struct Weights
{
    double a, p, h;
};

inline Weights weightsOf (const Block& b) noexcept
{
    const int type = choiceOf (b.q[trTypeIndex], 2);
    return { type == 0 ? 1.0 : 0.0, type == 1 ? 1.0 : 0.0, type == 2 ? 1.0 : 0.0 };
}
} // namespace

void Tremolo::start (double fs)
{
    *this = Tremolo();
    a = 1.0 - std::exp (-twoPi * 800.0 / fs);
}

void Tremolo::clear() noexcept
{
    zl = zr = 0.0;
    us = 0.0;
    backToRest();
}

// Call once a block, after ph and shp have moved: each call carries us another step through its 1
// ms smoothing.
double Tremolo::moveWave (const Block& b) noexcept
{
    const double raw = trWave (ph, shp);
    const double u = primed ? us + (raw - us) * (1.0 - std::exp (-b.m / (b.fs * 0.001))) : raw;
    us = u;
    return u;
}

// At dep = 1 and u = 1, Amp gives 1 on both sides, Pan 0 left and 1.414 right, Harmonic 1 low and
// 0 high.
Tremolo::Gains Tremolo::gainsFor (double u) const noexcept
{
    const double gA = 1.0 - dep * (1.0 - u) / 2.0;
    const double gPl = std::sqrt (2.0) * std::cos (pi / 4.0 * (1.0 + dep * u));
    const double gPr = std::sqrt (2.0) * std::sin (pi / 4.0 * (1.0 + dep * u));
    const double gHh = 1.0 - dep * (1.0 + u) / 2.0;
    return { wA * gA + wP * gPl + wH * gA, wA * gA + wP * gPl + wH * gHh, wA * gA + wP * gPr + wH * gA,
             wA * gA + wP * gPr + wH * gHh };
}

void Tremolo::run (const Block& b, double rateT, double* l, double* r) noexcept
{
    double s0, s1;
    if (! enter (ov::on (b.q[trOnIndex]), b.fstep, s0, s1, [this] { zl = zr = 0.0; }))
        return;
    if (! primed)
        zl = zr = 0.0;

    const Weights target = weightsOf (b);
    const double depth = b.q[trDepthIndex] / 100.0, shape = b.q[trShapeIndex];
    if (! primed)
    {
        rate = rateT;
        dep = depth;
        shp = shape;
        wA = target.a;
        wP = target.p;
        wH = target.h;
    }
    dep = glide (dep, depth, b.kc, 1e-5);
    shp = glide (shp, shape, b.kc, 1e-3);
    wA = glide (wA, target.a, b.kc, 1e-4);
    wP = glide (wP, target.p, b.kc, 1e-4);
    wH = glide (wH, target.h, b.kc, 1e-4);
    stepLfo (rate, ph, rateT, b);

    const Gains g1 = gainsFor (moveWave (b));
    primeWith ([&] {
        llo = g1.llo;
        lhi = g1.lhi;
        rlo = g1.rlo;
        rhi = g1.rhi;
    });

    const double inv = 1.0 / b.m;
    for (int i = 0; i < b.m; ++i)
    {
        const double t = (i + 1) * inv;
        const double s = ramp (s0, s1, t);
        const double gll = ramp (llo, g1.llo, t), glh = ramp (lhi, g1.lhi, t);
        const double grl = ramp (rlo, g1.rlo, t), grh = ramp (rhi, g1.rhi, t);
        zl += a * (l[i] - zl);
        zr += a * (r[i] - zr);
        // The bands zl and l - zl add up to the input, so gains of 1 leave it unchanged.
        l[i] += s * (zl * gll + (l[i] - zl) * glh - l[i]);
        r[i] += s * (zr * grl + (r[i] - zr) * grh - r[i]);
    }
    llo = g1.llo;
    lhi = g1.lhi;
    rlo = g1.rlo;
    rhi = g1.rhi;
}

bool Tremolo::resting (const Block& b) const noexcept
{
    const Weights target = weightsOf (b);
    const bool still = zl == 0.0 && zr == 0.0 && dep == b.q[trDepthIndex] / 100.0 && shp == (double) b.q[trShapeIndex]
                       && wA == target.a && wP == target.p && wH == target.h;
    return atRest (ov::on (b.q[trOnIndex]), still);
}

void Tremolo::slept (const Block& b, double rateT, bool last) noexcept
{
    if (! driftLfo (rate, rateT, b))
        return;
    const double u = moveWave (b);
    // The gains depend on the current wave alone, so they can wait; us builds on its last value
    // and cannot.
    if (last)
    {
        const Gains g = gainsFor (u);
        llo = g.llo;
        lhi = g.lhi;
        rlo = g.rlo;
        rhi = g.rhi;
    }
}

double Tremolo::clean() noexcept
{
    zl = ov::flushed (zl);
    zr = ov::flushed (zr);
    // A NaN or infinity in ph, us or a gain makes the whole sum non-finite.
    return zl + zr + ph + us + llo + lhi + rlo + rhi;
}

} // namespace fxboard
