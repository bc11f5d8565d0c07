/*
 * A stereo chorus: the input goes into a delay line, up to three taps per side read it at delays
 * swung by a sine LFO, and their sum passes a one-pole low-pass before being mixed with the dry
 * signal. Settings glide once per block and are ramped across its samples, with d holding the
 * delays at the block's start and dn those at its end. resting() tells when the line is empty and
 * the settings have arrived, and slept() keeps the LFO and line position moving through blocks
 * that are not run.
 */
#include "FxboardChorus.h"

#include "FxboardLayout.h"
#include "FxboardStep.h"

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

// Taps with level 0 are silent, so the first mode sounds one tap per side, half a cycle apart, and
// the last mode two.
constexpr Mode CH_MODES[3] = {
    { 4.0, { { 0.0, 0.5, 11.0, 1.0 }, { 0.5, 0.0, 11.0, 0.0 }, { 0.0, 0.5, 11.0, 0.0 } } },
    { 3.5, { { 0.0, 0.5, 9.0, 0.6 }, { 1.0 / 3.0, 5.0 / 6.0, 14.0, 0.6 }, { 2.0 / 3.0, 1.0 / 6.0, 20.0, 0.6 } } },
    { 1.6, { { 0.0, 0.25, 10.0, 0.72 }, { 0.5, 0.75, 10.0, 0.72 }, { 0.0, 0.25, 10.0, 0.0 } } },
};

inline double chSwing (double depth, const Mode& mode, double rate) noexcept
{
    // Above a rate of 1 the swing shrinks in proportion, which stops the pitch wobble growing with
    // speed: depth 50 and swing 4 give 2 ms at rate 1 but 1 ms at rate 2.
    return depth / 100.0 * mode.swing / std::max (1.0, rate);
}

inline const Mode& modeOf (const Block& b) noexcept { return CH_MODES[choiceOf (b.q[chModeIndex], 2)]; }
} // namespace

void Chorus::start (double fs)
{
    // The furthest settled tap reaches 20 + 3.5 = 23.5 ms. A mode reaching past 32 ms would need a
    // longer line.
    line.start (fs * 0.032 + 16.0);
    rate = 0.6;
    swing = 0.0;
    for (double* v : { off, cen, d, dn })
        std::fill (v, v + std::size (off), 0.0);
    std::fill (std::begin (g), std::end (g), 0.0);
    a = 1.0;
    dry = 1.0;
    wet = 0.0;
    clear();
}

void Chorus::clear() noexcept
{
    line.clear();
    zl = zr = 0.0;
    backToRest();
}

void Chorus::moveLfo (const Block& b, double rateT) noexcept
{
    stepLfo (rate, ph, rateT, b);
    swing = glide (swing, chSwing (b.q[chDepthIndex], modeOf (b), rate) * (b.fs / 1000.0), b.kc, 1e-5);
}

void Chorus::tapsAt() noexcept
{
    // Entries 0 .. 2 are the left taps and 3 .. 5 the right, all in samples.
    for (int t = 0; t < 6; ++t)
        dn[t] = cen[t] + swing * std::sin (twoPi * (ph + off[t]));
}

void Chorus::run (const Block& b, double rateT, double* l, double* r) noexcept
{
    double s0, s1;
    if (! enter (ov::on (b.q[chOnIndex]), b.fstep, s0, s1, [this] { zl = zr = 0.0; }))
    {
        // While the chorus is off the line still takes the input, so the taps find recent sound
        // when it returns.
        line.write (l, r, b.m, b.quietIn);
        return;
    }

    const Mode& mode = modeOf (b);
    const auto [dryT, wetT] = equalPower (b.q[chMixIndex]);
    const double aT = 1.0 - std::exp (-twoPi * b.q[chToneIndex] / b.fs);
    const double ms = b.fs / 1000.0;
    // Before the first active block everything jumps to its target, so no audible sweep comes from
    // the start values. This has to precede moveLfo, which glides from rate and swing.
    if (! primed)
    {
        rate = rateT;
        swing = chSwing (b.q[chDepthIndex], mode, rateT) * ms;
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
    moveLfo (b, rateT);
    for (int v = 0; v < 3; ++v)
    {
        off[v] = glide (off[v], mode.taps[v].left, b.kc, 1e-5);
        off[v + 3] = glide (off[v + 3], mode.taps[v].right, b.kc, 1e-5);
        cen[v] = glide (cen[v], mode.taps[v].centre * ms, b.kc, 1e-4);
        cen[v + 3] = cen[v];
        g[v] = glide (g[v], mode.taps[v].level, b.kc, 1e-4);
    }
    tapsAt();
    // Makes the first block's delay ramps flat, as there is no earlier block to continue from.
    primeWith ([&] {
        std::copy (std::begin (dn), std::end (dn), std::begin (d));
    });
    const double a0 = a, dry0 = dry, wet0 = wet;
    a = glide (a, aT, b.kc, 1e-6);
    dry = glide (dry, dryT, b.kc, 1e-5);
    wet = glide (wet, wetT, b.kc, 1e-5);

    const double inv = 1.0 / b.m;
    for (int i = 0; i < b.m; ++i)
    {
        // Reaches 1 on the last sample (0.25, 0.5, 0.75, 1 for four), so the next block carries on
        // without a step.
        const double t = (i + 1) * inv;
        const double s = ramp (s0, s1, t);
        const double ai = ramp (a0, a, t), dr = ramp (dry0, dry, t), we = ramp (wet0, wet, t);
        line.push (l[i], r[i]);
        double wl = 0.0, wr = 0.0;
        for (int v = 0; v < 3; ++v)
        {
            // The test is for exactly zero, so a tap that is fading out is still read until its
            // level gets there.
            if (v > 0 && g[v] == 0.0)
                continue;
            wl += g[v] * line.readL (ramp (d[v], dn[v], t));
            wr += g[v] * line.readR (ramp (d[v + 3], dn[v + 3], t));
        }
        zl += ai * (wl - zl);
        zr += ai * (wr - zr);
        // At s = 0 the input passes unchanged; at s = 1 it is the full dry and wet mix.
        l[i] += s * (dr * l[i] + we * zl - l[i]);
        r[i] += s * (dr * r[i] + we * zr - r[i]);
    }
    line.wrote (b.m, b.quietIn);
    std::copy (std::begin (dn), std::end (dn), std::begin (d));
}

bool Chorus::resting (const Block& b) const noexcept
{
    const Mode& mode = modeOf (b);
    const auto [dryT, wetT] = equalPower (b.q[chMixIndex]);
    const double ms = b.fs / 1000.0;
    // These are exact comparisons, so each target must be worked out by the same expression as in
    // run(). Rate and swing are left out because slept() goes on moving them.
    bool still = zl == 0.0 && zr == 0.0 && a == 1.0 - std::exp (-twoPi * b.q[chToneIndex] / b.fs) && dry == dryT
                 && wet == wetT;
    for (int v = 0; v < 3; ++v)
        still = still && off[v] == mode.taps[v].left && off[v + 3] == mode.taps[v].right
                && cen[v] == mode.taps[v].centre * ms && g[v] == mode.taps[v].level;
    return line.empty() && atRest (ov::on (b.q[chOnIndex]), still);
}

void Chorus::slept (const Block& b, double rateT, bool last) noexcept
{
    line.skip (b.m);
    // With the fade at zero the LFO stands still, as it does when run() returns early.
    if (fade == 0.0)
        return;
    moveLfo (b, rateT);
    // The delays depend only on the present phase, swing, centres and offsets, so working them out
    // once, in the last block slept, is enough for run() to ramp from.
    if (last)
    {
        tapsAt();
        std::copy (std::begin (dn), std::end (dn), std::begin (d));
    }
}

double Chorus::clean() noexcept
{
    zl = ov::flushed (zl);
    zr = ov::flushed (zr);
    // A not-a-number or infinity in any of these values carries through into the returned sum.
    double S = zl + zr + ph + swing;
    for (double v : d)
        S += v;
    return S;
}

} // namespace fxboard
