#include "FxboardFlanger.h"

#include "FxboardLayout.h"

namespace fxboard
{

void Flanger::start (double fs)
{
    size = lineSizeFor (fs * 0.016 + 16.0);
    mask = size - 1;
    w = 0;
    bl.assign ((size_t) size, 0.0f);
    br.assign ((size_t) size, 0.0f);
    rate = 0.25;
    man = 2.0;
    dep = fb = wet = 0.0;
    dry = 1.0;
    dL = dR = 100.0;
    damp = 1.0 - std::exp (-twoPi * 9000.0 / fs);
    clear();
}

void Flanger::clear() noexcept
{
    std::fill (bl.begin(), bl.end(), 0.0f);
    std::fill (br.begin(), br.end(), 0.0f);
    lpL = lpR = 0.0;
    fade = 0.0;
    primed = false;
    ph = 0.0;
}

void Flanger::run (const Block& b, double rateT, double* l, double* r) noexcept
{
    const bool on = ov::on (b.q[flOnIndex]);
    if (! on && fade == 0.0)
    {
        writeLines (bl, br, mask, w, l, r, b.m);
        return;
    }
    if (fade == 0.0)
    {
        lpL = lpR = 0.0;
        primed = false;
    }
    double s0, s1;
    stepFade (fade, on, b.fstep, s0, s1);

    const double fbT = b.q[flFeedbackIndex] / 100.0;
    const double mixA = b.q[flMixIndex] / 100.0 * pi / 2.0;
    const double dryT = std::cos (mixA), wetT = std::sin (mixA);
    if (! primed)
    {
        rate = rateT;
        man = b.q[flManualIndex];
        dep = b.q[flDepthIndex];
        fb = fbT;
        dry = dryT;
        wet = wetT;
    }
    rate = glide (rate, rateT, b.kc, 1e-6);
    man = glide (man, b.q[flManualIndex], b.kc, 1e-5);
    dep = glide (dep, b.q[flDepthIndex], b.kc, 1e-4);
    ph = frac (ph + b.m * rate / b.fs);

    // Never under two samples (0.1 ms is less below 20 kHz): the interpolated read would take in
    // the slot about to be written, a sample a whole line old.
    const double ms = b.fs / 1000.0;
    const double dL1 = std::max (2.0, std::clamp (man * std::pow (2.0, dep / 100.0 * 2.0 * std::sin (twoPi * ph)), 0.1, 12.0) * ms);
    const double dR1 = std::max (2.0, std::clamp (man * std::pow (2.0, dep / 100.0 * 2.0 * std::sin (twoPi * (ph + 0.25))), 0.1, 12.0) * ms);
    if (! primed)
    {
        dL = dL1;
        dR = dR1;
        primed = true;
    }

    const double fb1 = glide (fb, fbT, b.kc, 1e-5);
    const double k0 = std::sqrt (1.0 - fb * fb), k1 = std::sqrt (1.0 - fb1 * fb1);
    const double dry1 = glide (dry, dryT, b.kc, 1e-5);
    const double wet1 = glide (wet, wetT, b.kc, 1e-5);
    const double inv = 1.0 / b.m;
    const float* BL = bl.data();
    const float* BR = br.data();
    for (int i = 0; i < b.m; ++i)
    {
        const double t = (i + 1) * inv;
        const double s = s0 + (s1 - s0) * t;
        const double f = fb + (fb1 - fb) * t, k = k0 + (k1 - k0) * t;
        const double dr = dry + (dry1 - dry) * t, we = wet + (wet1 - wet) * t;
        w = (w + 1) & mask;
        const double yl = readLine (BL, mask, w, dL + (dL1 - dL) * t);
        const double yr = readLine (BR, mask, w, dR + (dR1 - dR) * t);
        lpL += damp * (yl - lpL);
        lpR += damp * (yr - lpR);
        const double vl = lim2 (l[i] * (1.0 + s * (k - 1.0)) + s * f * lpL);
        const double vr = lim2 (r[i] * (1.0 + s * (k - 1.0)) + s * f * lpR);
        bl[(size_t) w] = (float) vl;
        br[(size_t) w] = (float) vr;
        l[i] += s * (dr * vl + we * yl - l[i]);
        r[i] += s * (dr * vr + we * yr - r[i]);
    }
    dL = dL1;
    dR = dR1;
    fb = fb1;
    dry = dry1;
    wet = wet1;
}

double Flanger::clean() noexcept
{
    lpL = ov::flushed (lpL);
    lpR = ov::flushed (lpR);
    return lpL + lpR + dL + dR + ph + fb;
}

} // namespace fxboard
