#include "FxboardChorus.h"

#include "FxboardLayout.h"

namespace fxboard
{

namespace
{
/** One tap: left and right LFO phase offsets (cycles), centre delay (ms), level. */
struct Tap
{
    double left, right, centre, level;
};

struct Mode
{
    double swing; ///< ms each way at DEPTH 100
    Tap taps[3];
};

constexpr Mode CH_MODES[3] = {
    { 4.0, { { 0.0, 0.5, 11.0, 1.0 }, { 0.5, 0.0, 11.0, 0.0 }, { 0.0, 0.5, 11.0, 0.0 } } },
    { 3.5, { { 0.0, 0.5, 9.0, 0.6 }, { 1.0 / 3.0, 5.0 / 6.0, 14.0, 0.6 }, { 2.0 / 3.0, 1.0 / 6.0, 20.0, 0.6 } } },
    { 1.6, { { 0.0, 0.25, 10.0, 0.72 }, { 0.5, 0.75, 10.0, 0.72 }, { 0.0, 0.25, 10.0, 0.0 } } },
};

inline double chSwing (double depth, const Mode& mode, double rate) noexcept
{
    return depth / 100.0 * mode.swing / std::max (1.0, rate);
}
} // namespace

void Chorus::start (double fs)
{
    size = lineSizeFor (fs * 0.032 + 16.0);
    mask = size - 1;
    w = 0;
    bl.assign ((size_t) size, 0.0f);
    br.assign ((size_t) size, 0.0f);
    rate = 0.6;
    swing = 0.0;
    std::fill (std::begin (off), std::end (off), 0.0);
    std::fill (std::begin (cen), std::end (cen), 0.0);
    std::fill (std::begin (g), std::end (g), 0.0);
    std::fill (std::begin (d), std::end (d), 0.0);
    std::fill (std::begin (dn), std::end (dn), 0.0);
    a = 1.0;
    dry = 1.0;
    wet = 0.0;
    clear();
}

void Chorus::clear() noexcept
{
    std::fill (bl.begin(), bl.end(), 0.0f);
    std::fill (br.begin(), br.end(), 0.0f);
    zl = zr = 0.0;
    fade = 0.0;
    primed = false;
    ph = 0.0;
}

void Chorus::run (const Block& b, double rateT, double* l, double* r) noexcept
{
    const bool on = ov::on (b.q[chOnIndex]);
    if (! on && fade == 0.0)
    {
        writeLines (bl, br, mask, w, l, r, b.m);
        return;
    }
    if (fade == 0.0)
    {
        zl = zr = 0.0;
        primed = false;
    }
    double s0, s1;
    stepFade (fade, on, b.fstep, s0, s1);

    const Mode& mode = CH_MODES[choiceOf (b.q[chModeIndex], 2)];
    const double depth = b.q[chDepthIndex];
    const double mixA = b.q[chMixIndex] / 100.0 * pi / 2.0;
    const double dryT = std::cos (mixA), wetT = std::sin (mixA);
    const double aT = 1.0 - std::exp (-twoPi * b.q[chToneIndex] / b.fs);
    const double ms = b.fs / 1000.0;
    if (! primed)
    {
        rate = rateT;
        swing = chSwing (depth, mode, rateT) * ms;
        a = aT;
        dry = dryT;
        wet = wetT;
        for (int v = 0; v < 3; ++v)
        {
            off[v] = mode.taps[v].left;
            off[v + 3] = mode.taps[v].right;
            cen[v] = cen[v + 3] = mode.taps[v].centre * ms;
            g[v] = mode.taps[v].level;
        }
    }
    rate = glide (rate, rateT, b.kc, 1e-6);
    swing = glide (swing, chSwing (depth, mode, rate) * ms, b.kc, 1e-5);
    ph = frac (ph + b.m * rate / b.fs);
    for (int v = 0; v < 3; ++v)
    {
        off[v] = glide (off[v], mode.taps[v].left, b.kc, 1e-5);
        off[v + 3] = glide (off[v + 3], mode.taps[v].right, b.kc, 1e-5);
        cen[v] = glide (cen[v], mode.taps[v].centre * ms, b.kc, 1e-4);
        cen[v + 3] = cen[v];
        g[v] = glide (g[v], mode.taps[v].level, b.kc, 1e-4);
    }
    for (int t = 0; t < 6; ++t)
        dn[t] = cen[t] + swing * std::sin (twoPi * (ph + off[t]));
    if (! primed)
    {
        std::copy (std::begin (dn), std::end (dn), std::begin (d));
        primed = true;
    }
    const double a0 = a, dry0 = dry, wet0 = wet;
    a = glide (a, aT, b.kc, 1e-6);
    dry = glide (dry, dryT, b.kc, 1e-5);
    wet = glide (wet, wetT, b.kc, 1e-5);

    const double inv = 1.0 / b.m;
    const float* BL = bl.data();
    const float* BR = br.data();
    for (int i = 0; i < b.m; ++i)
    {
        const double t = (i + 1) * inv;
        const double s = s0 + (s1 - s0) * t;
        const double ai = a0 + (a - a0) * t, dr = dry0 + (dry - dry0) * t, we = wet0 + (wet - wet0) * t;
        w = (w + 1) & mask;
        bl[(size_t) w] = (float) l[i];
        br[(size_t) w] = (float) r[i];
        double wl = 0.0, wr = 0.0;
        for (int v = 0; v < 3; ++v)
        {
            if (v > 0 && g[v] == 0.0)
                continue;
            wl += g[v] * readLine (BL, mask, w, d[v] + (dn[v] - d[v]) * t);
            wr += g[v] * readLine (BR, mask, w, d[v + 3] + (dn[v + 3] - d[v + 3]) * t);
        }
        zl += ai * (wl - zl);
        zr += ai * (wr - zr);
        l[i] += s * (dr * l[i] + we * zl - l[i]);
        r[i] += s * (dr * r[i] + we * zr - r[i]);
    }
    std::copy (std::begin (dn), std::end (dn), std::begin (d));
}

double Chorus::clean() noexcept
{
    zl = ov::flushed (zl);
    zr = ov::flushed (zr);
    double S = zl + zr + ph + swing;
    for (double v : d)
        S += v;
    return S;
}

} // namespace fxboard
