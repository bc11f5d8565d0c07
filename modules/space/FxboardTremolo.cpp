#include "FxboardTremolo.h"

#include "FxboardLayout.h"

namespace fxboard
{

namespace
{
inline double trWave (double ph, double shape) noexcept
{
    const double s = std::sin (twoPi * ph);
    const double k = 20.0 * (shape / 100.0) * (shape / 100.0);
    return k < 0.001 ? s : std::tanh (k * s) / std::tanh (k);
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
    fade = 0.0;
    primed = false;
    ph = 0.0;
    us = 0.0;
}

void Tremolo::run (const Block& b, double rateT, double* l, double* r) noexcept
{
    const bool on = ov::on (b.q[trOnIndex]);
    if (! on && fade == 0.0)
        return;
    const int type = choiceOf (b.q[trTypeIndex], 2);
    const double tA = type == 0 ? 1.0 : 0.0, tP = type == 1 ? 1.0 : 0.0, tH = type == 2 ? 1.0 : 0.0;
    if (fade == 0.0 || ! primed)
        zl = zr = 0.0;
    if (fade == 0.0)
        primed = false;
    double s0, s1;
    stepFade (fade, on, b.fstep, s0, s1);

    const double depth = b.q[trDepthIndex] / 100.0, shape = b.q[trShapeIndex];
    if (! primed)
    {
        rate = rateT;
        dep = depth;
        shp = shape;
        wA = tA;
        wP = tP;
        wH = tH;
    }
    rate = glide (rate, rateT, b.kc, 1e-6);
    dep = glide (dep, depth, b.kc, 1e-5);
    shp = glide (shp, shape, b.kc, 1e-3);
    wA = glide (wA, tA, b.kc, 1e-4);
    wP = glide (wP, tP, b.kc, 1e-4);
    wH = glide (wH, tH, b.kc, 1e-4);
    ph = frac (ph + b.m * rate / b.fs);

    const double raw = trWave (ph, shp);
    const double u = primed ? us + (raw - us) * (1.0 - std::exp (-b.m / (b.fs * 0.001))) : raw;
    us = u;

    const double gA = 1.0 - dep * (1.0 - u) / 2.0;
    const double gPl = std::sqrt (2.0) * std::cos (pi / 4.0 * (1.0 + dep * u));
    const double gPr = std::sqrt (2.0) * std::sin (pi / 4.0 * (1.0 + dep * u));
    const double gHh = 1.0 - dep * (1.0 + u) / 2.0;
    const double llo1 = wA * gA + wP * gPl + wH * gA;
    const double lhi1 = wA * gA + wP * gPl + wH * gHh;
    const double rlo1 = wA * gA + wP * gPr + wH * gA;
    const double rhi1 = wA * gA + wP * gPr + wH * gHh;
    if (! primed)
    {
        llo = llo1;
        lhi = lhi1;
        rlo = rlo1;
        rhi = rhi1;
        primed = true;
    }

    const double inv = 1.0 / b.m;
    for (int i = 0; i < b.m; ++i)
    {
        const double t = (i + 1) * inv;
        const double s = s0 + (s1 - s0) * t;
        const double gll = llo + (llo1 - llo) * t, glh = lhi + (lhi1 - lhi) * t;
        const double grl = rlo + (rlo1 - rlo) * t, grh = rhi + (rhi1 - rhi) * t;
        zl += a * (l[i] - zl);
        zr += a * (r[i] - zr);
        l[i] += s * (zl * gll + (l[i] - zl) * glh - l[i]);
        r[i] += s * (zr * grl + (r[i] - zr) * grh - r[i]);
    }
    llo = llo1;
    lhi = lhi1;
    rlo = rlo1;
    rhi = rhi1;
}

double Tremolo::clean() noexcept
{
    zl = ov::flushed (zl);
    zr = ov::flushed (zr);
    return zl + zr + ph + us + llo + lhi + rlo + rhi;
}

} // namespace fxboard
