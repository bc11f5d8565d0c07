#include "FxboardPhaser.h"

#include "FxboardLayout.h"
#include "dsp/OvNumeric.h"

namespace fxboard
{

namespace
{
constexpr int stageCounts[4] = { 4, 6, 8, 12 };

inline double allpassCoeff (double fc, double fs) noexcept
{
    const double t = std::tan (pi * std::min (fc, 0.45 * fs) / fs);
    return (t - 1.0) / (t + 1.0);
}

/** One side's chain of stages, blended at 4, 6, 8 and 12. */
inline double chain (double v, double a, double* z, const double* wt, int nmax) noexcept
{
    double t = v, acc = 0.0;
    auto stages = [&] (int from, int to) {
        for (int j = from; j < to; ++j)
        {
            const double y = a * t + z[j];
            z[j] = t - a * y;
            t = y;
        }
    };
    stages (0, 4);
    acc = wt[0] * t;
    if (nmax > 4)
    {
        stages (4, 6);
        acc += wt[1] * t;
    }
    if (nmax > 6)
    {
        stages (6, 8);
        acc += wt[2] * t;
    }
    if (nmax > 8)
    {
        stages (8, 12);
        acc += wt[3] * t;
    }
    return acc;
}
} // namespace

void Phaser::start()
{
    *this = Phaser();
}

void Phaser::clear() noexcept
{
    std::fill (std::begin (zl), std::end (zl), 0.0);
    std::fill (std::begin (zr), std::end (zr), 0.0);
    lastL = lastR = 0.0;
    fade = 0.0;
    primed = false;
    ph = 0.0;
}

void Phaser::run (const Block& b, double rateT, double* l, double* r) noexcept
{
    const bool on = ov::on (b.q[phOnIndex]);
    if (! on && fade == 0.0)
        return;
    if (fade == 0.0)
    {
        std::fill (std::begin (zl), std::end (zl), 0.0);
        std::fill (std::begin (zr), std::end (zr), 0.0);
        lastL = lastR = 0.0;
        primed = false;
    }
    double s0, s1;
    stepFade (fade, on, b.fstep, s0, s1);

    const int N = stageCounts[choiceOf (b.q[phStagesIndex], 3)];
    const double fbT = b.q[phFeedbackIndex] / 100.0;
    const double mixA = b.q[phMixIndex] / 100.0 * pi / 2.0;
    const double dryT = std::cos (mixA), wetT = std::sin (mixA);
    const double centre = b.q[phCentreIndex], depth = b.q[phDepthIndex];
    if (! primed)
    {
        rate = rateT;
        cen = centre;
        dep = depth;
        fb = fbT;
        dry = dryT;
        wet = wetT;
        for (int k = 0; k < 4; ++k)
            wt[k] = stageCounts[k] == N ? 1.0 : 0.0;
    }
    rate = glide (rate, rateT, b.kc, 1e-6);
    cen = cen * std::pow (centre / cen, b.ks);
    if (std::abs (cen / centre - 1.0) < 1e-4)
        cen = centre;
    dep = glide (dep, depth, b.kc, 1e-4);
    ph = frac (ph + b.m * rate / b.fs);

    int nmax = 4;
    for (int k = 0; k < 4; ++k)
    {
        wt[k] = glide (wt[k], stageCounts[k] == N ? 1.0 : 0.0, b.kc, 1e-4);
        if (wt[k] != 0.0)
            nmax = std::max (nmax, stageCounts[k]);
    }

    fcL = std::clamp (cen * std::pow (2.0, dep / 100.0 * 2.0 * std::sin (twoPi * ph)), 20.0, 18000.0);
    fcR = std::clamp (cen * std::pow (2.0, dep / 100.0 * 2.0 * std::sin (twoPi * (ph + 0.25))), 20.0, 18000.0);
    const double aL1 = allpassCoeff (fcL, b.fs), aR1 = allpassCoeff (fcR, b.fs);
    if (! primed)
    {
        aL = aL1;
        aR = aR1;
        primed = true;
    }

    const double fb1 = glide (fb, fbT, b.kc, 1e-5);
    const double k0 = 1.0 - 0.5 * fb * fb, k1 = 1.0 - 0.5 * fb1 * fb1;
    const double dry1 = glide (dry, dryT, b.kc, 1e-5);
    const double wet1 = glide (wet, wetT, b.kc, 1e-5);
    const double inv = 1.0 / b.m;
    for (int i = 0; i < b.m; ++i)
    {
        const double t = (i + 1) * inv;
        const double a_l = aL + (aL1 - aL) * t, a_r = aR + (aR1 - aR) * t;
        const double s = s0 + (s1 - s0) * t;
        const double f = fb + (fb1 - fb) * t, k = k0 + (k1 - k0) * t;
        const double dr = dry + (dry1 - dry) * t, we = wet + (wet1 - wet) * t;
        const double vl = lim2 (k * l[i] + f * lastL);
        const double vr = lim2 (k * r[i] + f * lastR);
        const double yl = chain (vl, a_l, zl, wt, nmax);
        const double yr = chain (vr, a_r, zr, wt, nmax);
        lastL = yl;
        lastR = yr;
        l[i] += s * (dr * vl + we * yl - l[i]);
        r[i] += s * (dr * vr + we * yr - r[i]);
    }
    aL = aL1;
    aR = aR1;
    fb = fb1;
    dry = dry1;
    wet = wet1;
}

double Phaser::clean() noexcept
{
    for (int j = 0; j < 12; j += 2)
    {
        ov::flush (zl + j);
        ov::flush (zr + j);
    }
    lastL = ov::flushed (lastL);
    lastR = ov::flushed (lastR);
    return lastL + lastR + zl[0] + zl[11] + zr[0] + zr[11] + aL + aR + ph;
}

} // namespace fxboard
