/*
 * Mixes the sound with a copy of itself a few milliseconds late, the delay swept by an LFO, and
 * feeds the damped copy back into the line. run works out where delays, feedback and mix stand at
 * the end of the block and ramps to them sample by sample from d and mix, which hold the end of
 * the block before. While the board sleeps, slept keeps the phase and d moving, so that the next
 * run starts from the right place.
 */
#include "FxboardFlanger.h"

#include "FxboardLayout.h"
#include "FxboardStep.h"

namespace fxboard
{

void Flanger::start (double fs)
{
    // Room for the longest delay, 12 ms, with some to spare.
    line.start (fs * 0.016 + 16.0);
    rate = 0.25;
    man = 2.0;
    dep = 0.0;
    mix = LoopMix();
    d = { 100.0, 100.0 };
    damp = 1.0 - std::exp (-twoPi * 9000.0 / fs);
    clear();
}

void Flanger::clear() noexcept
{
    line.clear();
    lpL = lpR = 0.0;
    backToRest();
}

Sides Flanger::delaysAt (const Block& b) const noexcept
{
    // Never under two samples (0.1 ms is less below 20 kHz): the interpolated read would take in
    // the slot about to be written, a sample a whole line old.
    const double ms = b.fs / 1000.0;
    // Depth bends the delay in octaves, up to two each way: 2 ms at depth 50 sweeps from 1 to 4
    // ms. The right side runs a quarter cycle ahead.
    return { std::max (2.0, std::clamp (man * std::pow (2.0, dep / 100.0 * 2.0 * std::sin (twoPi * ph)), 0.1, 12.0) * ms),
             std::max (2.0, std::clamp (man * std::pow (2.0, dep / 100.0 * 2.0 * std::sin (twoPi * (ph + 0.25))), 0.1, 12.0) * ms) };
}

void Flanger::run (const Block& b, double rateT, double* l, double* r) noexcept
{
    double s0, s1;
    if (! enter (ov::on (b.q[flOnIndex]), b.fstep, s0, s1, [this] { lpL = lpR = 0.0; }))
    {
        line.write (l, r, b.m, b.quietIn);
        return;
    }

    const double fbT = b.q[flFeedbackIndex] / 100.0;
    const DryWet dw = equalPower (b.q[flMixIndex]);
    if (! primed)
    {
        rate = rateT;
        man = b.q[flManualIndex];
        dep = b.q[flDepthIndex];
        mix.primeTo (fbT, dw);
    }
    man = glide (man, b.q[flManualIndex], b.kc, 1e-5);
    dep = glide (dep, b.q[flDepthIndex], b.kc, 1e-4);
    stepLfo (rate, ph, rateT, b);

    const Sides d1 = delaysAt (b);
    primeWith ([&] { d = d1; });

    const LoopMix::Values end = mix.next (fbT, dw, b.kc);
    // The input scale keeps the loudness of a ringing comb where it was.
    const double k0 = std::sqrt (1.0 - mix.now.fb * mix.now.fb), k1 = std::sqrt (1.0 - end.fb * end.fb);
    const double inv = 1.0 / b.m;
    for (int i = 0; i < b.m; ++i)
    {
        const double t = (i + 1) * inv;
        const double s = ramp (s0, s1, t);
        const auto [f, dr, we] = mix.at (end, t);
        const double k = ramp (k0, k1, t);
        line.advance();
        const double yl = line.readL (ramp (d.l, d1.l, t));
        const double yr = line.readR (ramp (d.r, d1.r, t));
        lpL += damp * (yl - lpL);
        lpR += damp * (yr - lpR);
        // With s at 0 the line takes the plain input, just as it does while off. With s at 1 the
        // input is scaled by k, about 0.87 at 50 % feedback, before the loop is added.
        const double vl = lim2 (l[i] * (1.0 + s * (k - 1.0)) + s * f * lpL);
        const double vr = lim2 (r[i] * (1.0 + s * (k - 1.0)) + s * f * lpR);
        line.put (vl, vr);
        l[i] += s * (dr * vl + we * yl - l[i]);
        r[i] += s * (dr * vr + we * yr - r[i]);
    }
    line.wrote (b.m, b.quietIn);
    // Stored after the loop, which still needed the old values as the start of its ramps.
    d = d1;
    mix.take (end);
}

bool Flanger::resting (const Block& b) const noexcept
{
    // These exact tests for zero rely on clean, which flushes the two filter states.
    const bool still = lpL == 0.0 && lpR == 0.0 && man == b.q[flManualIndex] && dep == b.q[flDepthIndex]
                       && mix.still (b.q[flFeedbackIndex] / 100.0, equalPower (b.q[flMixIndex]));
    return line.empty() && atRest (ov::on (b.q[flOnIndex]), still);
}

void Flanger::slept (const Block& b, double rateT, bool last) noexcept
{
    line.skip (b.m);
    if (! driftLfo (rate, rateT, b))
        return;
    if (last)
        d = delaysAt (b);
}

double Flanger::clean() noexcept
{
    lpL = ov::flushed (lpL);
    lpR = ov::flushed (lpR);
    // The sum has no meaning as a level; it carries a NaN or a runaway value to the engine's
    // check.
    return lpL + lpR + d.l + d.r + ph + mix.now.fb;
}

} // namespace fxboard
