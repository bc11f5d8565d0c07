/*
 * Sends left and right through their own all-pass chains inside a limited feedback loop, then
 * mixes loop input and chain output back into the buffers. A block passes the fade gate, is primed
 * if the effect has just come in, glides its settings and ramps sample by sample to the
 * coefficients for its end, which become the next block's start. In silence, resting() tells when
 * the state has settled, and slept() then moves only the rate and the LFO.
 */
#include "FxboardPhaser.h"

#include "FxboardLayout.h"
#include "FxboardStep.h"
#include "dsp/OvNumeric.h"

namespace fxboard
{

namespace
{
// Entry k goes with weight wt[k]; chain() has the same four counts written out as its tap points,
// so the two must change together.
constexpr int stageCounts[4] = { 4, 6, 8, 12 };

inline double allpassCoeff (double fc, double fs) noexcept
{
    // The 0.45 limit keeps the tangent short of its pole at fs / 2. A corner at fs / 4 gives t = 1
    // and a coefficient of 0.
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
    backToRest();
}

Sides Phaser::cornersAt (const Block& b) noexcept
{
    // Full depth is two octaves each way: a centre of 700 swings between 175 and 2800 Hz. The
    // right side runs a quarter cycle ahead.
    fcL = std::clamp (cen * std::pow (2.0, dep / 100.0 * 2.0 * std::sin (twoPi * ph)), 20.0, 18000.0);
    fcR = std::clamp (cen * std::pow (2.0, dep / 100.0 * 2.0 * std::sin (twoPi * (ph + 0.25))), 20.0, 18000.0);
    return { allpassCoeff (fcL, b.fs), allpassCoeff (fcR, b.fs) };
}

void Phaser::run (const Block& b, double rateT, double* l, double* r) noexcept
{
    double s0, s1;
    if (! enter (ov::on (b.q[phOnIndex]), b.fstep, s0, s1, [this] {
            std::fill (std::begin (zl), std::end (zl), 0.0);
            std::fill (std::begin (zr), std::end (zr), 0.0);
            lastL = lastR = 0.0;
        }))
        return;

    const int N = stageCounts[choiceOf (b.q[phStagesIndex], 3)];
    const double fbT = b.q[phFeedbackIndex] / 100.0;
    const DryWet dw = equalPower (b.q[phMixIndex]);
    const double centre = b.q[phCentreIndex], depth = b.q[phDepthIndex];
    if (! primed)
    {
        rate = rateT;
        cen = centre;
        dep = depth;
        mix.primeTo (fbT, dw);
        for (int k = 0; k < 4; ++k)
            wt[k] = stageCounts[k] == N ? 1.0 : 0.0;
    }
    // The centre moves slowly and by ratio: a fast sweep of the corner is a thump.
    cen = cen * std::pow (centre / cen, b.ks);
    // The glide by ratio only closes in on the target, so it snaps within 0.01 percent; resting()
    // compares the two exactly.
    if (std::abs (cen / centre - 1.0) < 1e-4)
        cen = centre;
    dep = glide (dep, depth, b.kc, 1e-4);
    stepLfo (rate, ph, rateT, b);

    int nmax = 4;
    for (int k = 0; k < 4; ++k)
    {
        wt[k] = glide (wt[k], stageCounts[k] == N ? 1.0 : 0.0, b.kc, 1e-4);
        // A tap fading out keeps its stages running until its weight is exactly zero: going from
        // 12 to 4, all twelve run until wt[3] gets there.
        if (wt[k] != 0.0)
            nmax = std::max (nmax, stageCounts[k]);
    }

    const Sides a1 = cornersAt (b);
    primeWith ([&] { a = a1; });

    const LoopMix::Values end = mix.next (fbT, dw, b.kc);
    // Input gain falls as feedback rises, to 0.755 at a feedback of 0.7. mix.now still holds the
    // block's start here, until mix.take() below.
    const double k0 = 1.0 - 0.5 * mix.now.fb * mix.now.fb, k1 = 1.0 - 0.5 * end.fb * end.fb;
    const double inv = 1.0 / b.m;
    for (int i = 0; i < b.m; ++i)
    {
        const double t = (i + 1) * inv;
        const double a_l = ramp (a.l, a1.l, t), a_r = ramp (a.r, a1.r, t);
        const double s = ramp (s0, s1, t);
        const auto [f, dr, we] = mix.at (end, t);
        const double k = ramp (k0, k1, t);
        const double vl = lim2 (k * l[i] + f * lastL);
        const double vr = lim2 (k * r[i] + f * lastR);
        const double yl = chain (vl, a_l, zl, wt, nmax);
        const double yr = chain (vr, a_r, zr, wt, nmax);
        lastL = yl;
        lastR = yr;
        // The dry part is the loop input vl, with feedback and limiter in it; the untouched input
        // returns only as s falls to 0.
        l[i] += s * (dr * vl + we * yl - l[i]);
        r[i] += s * (dr * vr + we * yr - r[i]);
    }
    a = a1;
    mix.take (end);
}

bool Phaser::resting (const Block& b) const noexcept
{
    const int N = stageCounts[choiceOf (b.q[phStagesIndex], 3)];
    bool still = lastL == 0.0 && lastR == 0.0 && cen == (double) b.q[phCentreIndex] && dep == (double) b.q[phDepthIndex]
                 && mix.still (b.q[phFeedbackIndex] / 100.0, equalPower (b.q[phMixIndex]));
    for (int k = 0; k < 4; ++k)
        still = still && wt[k] == (stageCounts[k] == N ? 1.0 : 0.0);
    for (int j = 0; j < 12; ++j)
        still = still && zl[j] == 0.0 && zr[j] == 0.0;
    return atRest (ov::on (b.q[phOnIndex]), still);
}

void Phaser::slept (const Block& b, double rateT, bool last) noexcept
{
    if (! driftLfo (rate, rateT, b))
        return;
    // The coefficients are only the start of the next ramp, so blocks before the last can leave
    // them stale.
    if (last)
        a = cornersAt (b);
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
    return lastL + lastR + zl[0] + zl[11] + zr[0] + zr[11] + a.l + a.r + ph;
}

} // namespace fxboard
