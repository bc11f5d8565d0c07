/*
 * Replaces the sound with a copy read from a delay line whose delay swings with the LFO. In run,
 * the LFO steps first, because moveSwing works out the swing from the new rate; the delay then
 * ramps across the block. The block's peak decides afterwards whether the rise starts again.
 */
#include "FxboardVibrato.h"

#include "FxboardLayout.h"
#include "FxboardStep.h"

namespace fxboard
{

void Vibrato::start (double fs)
{
    // At 48 kHz this asks for 2128, above the longest delay of 2 x top = 1920.
    line.start (fs * 0.044 + 16.0);
    top = fs * 0.02;
    rate = 5.0;
    clear();
}

void Vibrato::clear() noexcept
{
    line.clear();
    lvl = 1.0;
    A = 0.0;
    d = 0.0;
    quiet = 0.0;
    backToRest();
}

void Vibrato::moveSwing (const Block& b, bool anew) noexcept
{
    const double rise = b.q[vbRiseIndex];
    lvl = rise < 1.0 ? 1.0 : std::min (1.0, lvl + b.m * 1000.0 / (rise * b.fs));
    // Asleep, no parameter moves: the same rate and rise level give the same target.
    if (anew || rate != aimRate || lvl != aimLvl)
    {
        // The delay's steepest slope, twoPi x rate x A / fs, is the pitch ratio less 1: 50 cents
        // at 5 Hz needs about 45 samples at 48 kHz.
        aim = std::min (0.02, (std::pow (2.0, b.q[vbDepthIndex] * lvl / 1200.0) - 1.0) / (twoPi * rate)) * b.fs;
        aimRate = rate;
        aimLvl = lvl;
    }
    A = std::min (glide (A, aim, b.kc, 1e-4), top);
}

void Vibrato::run (const Block& b, double rateT, double* l, double* r) noexcept
{
    double s0, s1;
    if (! enter (ov::on (b.q[vbOnIndex]), b.fstep, s0, s1, [this] {
            lvl = 0.0;
            quiet = 0.0;
        }))
    {
        line.write (l, r, b.m, b.quietIn);
        return;
    }
    primeWith ([&] {
        rate = rateT;
        A = 0.0;
        d = 0.0;
    });
    stepLfo (rate, ph, rateT, b);
    moveSwing (b, true);
    const double d1 = A * (1.0 + std::sin (twoPi * ph));

    const double inv = 1.0 / b.m;
    double pk = 0.0;
    for (int i = 0; i < b.m; ++i)
    {
        const double t = (i + 1) * inv;
        const double s = ramp (s0, s1, t);
        const double delay = ramp (d, d1, t);
        // Pushed before l and r are overwritten, so the line and the peak take the dry input.
        line.push (l[i], r[i]);
        pk = std::max ({ pk, std::abs (l[i]), std::abs (r[i]) });
        l[i] += s * (line.readL (delay) - l[i]);
        r[i] += s * (line.readR (delay) - r[i]);
    }
    line.wrote (b.m, b.quietIn);
    d = d1;

    // Between the two thresholds the count holds. A new note needs over 80 ms of quiet before it.
    if (pk < 0.003)
        quiet += b.m;
    else if (pk > 0.01)
    {
        if (quiet > 0.08 * b.fs)
            lvl = 0.0;
        quiet = 0.0;
    }
}

bool Vibrato::resting (const Block& b) const noexcept
{
    return line.empty() && atRest (ov::on (b.q[vbOnIndex]), true);
}

void Vibrato::slept (const Block& b, double rateT, bool last) noexcept
{
    line.skip (b.m);
    if (! driftLfo (rate, rateT, b))
        return;
    moveSwing (b, false);
    quiet += b.m;
    if (last)
        d = A * (1.0 + std::sin (twoPi * ph));
}

double Vibrato::clean() noexcept
{
    return d + A + ph;
}

} // namespace fxboard
