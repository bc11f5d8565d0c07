#include "FxboardVibrato.h"

#include "FxboardLayout.h"

namespace fxboard
{

void Vibrato::start (double fs)
{
    size = lineSizeFor (fs * 0.044 + 16.0);
    mask = size - 1;
    w = 0;
    bl.assign ((size_t) size, 0.0f);
    br.assign ((size_t) size, 0.0f);
    top = fs * 0.02;
    rate = 5.0;
    clear();
}

void Vibrato::clear() noexcept
{
    std::fill (bl.begin(), bl.end(), 0.0f);
    std::fill (br.begin(), br.end(), 0.0f);
    fade = 0.0;
    primed = false;
    lvl = 1.0;
    ph = 0.0;
    A = 0.0;
    d = 0.0;
    quiet = 0.0;
}

void Vibrato::run (const Block& b, double rateT, double* l, double* r) noexcept
{
    const bool on = ov::on (b.q[vbOnIndex]);
    if (! on && fade == 0.0)
    {
        writeLines (bl, br, mask, w, l, r, b.m);
        return;
    }
    if (fade == 0.0)
    {
        primed = false;
        lvl = 0.0;
        quiet = 0.0;
    }
    double s0, s1;
    stepFade (fade, on, b.fstep, s0, s1);
    if (! primed)
    {
        rate = rateT;
        A = 0.0;
        d = 0.0;
        primed = true;
    }
    rate = glide (rate, rateT, b.kc, 1e-6);
    ph = frac (ph + b.m * rate / b.fs);

    const double rise = b.q[vbRiseIndex];
    lvl = rise < 1.0 ? 1.0 : std::min (1.0, lvl + b.m * 1000.0 / (rise * b.fs));
    const double target = std::min (0.02, (std::pow (2.0, b.q[vbDepthIndex] * lvl / 1200.0) - 1.0) / (twoPi * rate)) * b.fs;
    A = std::min (glide (A, target, b.kc, 1e-4), top);
    const double d1 = A * (1.0 + std::sin (twoPi * ph));

    const double inv = 1.0 / b.m;
    const float* BL = bl.data();
    const float* BR = br.data();
    double pk = 0.0;
    for (int i = 0; i < b.m; ++i)
    {
        const double t = (i + 1) * inv;
        const double s = s0 + (s1 - s0) * t;
        const double delay = d + (d1 - d) * t;
        w = (w + 1) & mask;
        bl[(size_t) w] = (float) l[i];
        br[(size_t) w] = (float) r[i];
        pk = std::max ({ pk, std::abs (l[i]), std::abs (r[i]) });
        l[i] += s * (readLine (BL, mask, w, delay) - l[i]);
        r[i] += s * (readLine (BR, mask, w, delay) - r[i]);
    }
    d = d1;

    if (pk < 0.003)
        quiet += b.m;
    else if (pk > 0.01)
    {
        if (quiet > 0.08 * b.fs)
            lvl = 0.0;
        quiet = 0.0;
    }
}

double Vibrato::clean() noexcept
{
    return d + A + ph;
}

} // namespace fxboard
