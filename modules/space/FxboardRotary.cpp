/*
 * Drives the mono sum through a tanh into one delay line and reads it four times, horn and drum
 * for each side, at delays set by the rotors' angles. The horn reads are high-passed and then
 * dulled by a one-pole filter, the drum reads low-passed, and both are summed per side by level.
 * Each block turns the rotors first, then works out the reader values for its end and ramps to
 * them from those of the block before. While off, the line is still written; while asleep, only
 * its write position and the rotors move.
 */
#include "FxboardRotary.h"

#include "FxboardLayout.h"
#include "FxboardStep.h"
#include "dsp/OvNumeric.h"

namespace fxboard
{

namespace
{
/** Turns per second for Slow, Fast and Brake. */
constexpr double hornSpeed[3] = { 0.8, 6.7, 0.0 };
constexpr double drumSpeed[3] = { 0.67, 5.7, 0.0 };

// Picks the entry in both speed tables: 0 or less is the first, exactly 1 the second, and
// everything else, even a NaN, the third, so the index stays in range.
inline int speedOf (float v) noexcept
{
    if (v <= 0.0f)
        return 0;
    return v == 1.0f ? 1 : 2;
}

/** A rotor's speed one block on towards its target, snapping once close. */
inline double spin (double cur, double target, double up, double down, double m, double fs) noexcept
{
    if (cur == target)
        return target;
    // Speeding up and slowing down have separate time constants. A horn going from 0.8 to 6.7
    // turns per second with 0.35 s reaches about 4.5 after that time.
    const double tau = target > cur ? up : down;
    const double v = cur + (target - cur) * (1.0 - std::exp (-m / (fs * tau)));
    // The wider window towards a stop cuts off the long tail: from 6.7 with 0.6 s the horn halts
    // after about 3.5 s, not 6.7 s.
    const double near = target == 0.0 ? 0.02 : 1e-4;
    return std::abs (target - v) < near ? target : v;
}

inline double keepFinite (double v) noexcept { return std::isfinite (v) ? v : 0.0; }

/** The horn's and the drum's gains from BALANCE. */
struct Balance
{
    double horn, drum;
};

inline Balance balanceOf (const Block& b) noexcept
{
    // Only one rotor is turned down at a time: -50 gives horn 0.5 and drum 1, and 0 leaves both at
    // 1.
    const double bal = b.q[roBalanceIndex] / 100.0;
    return { bal < 0.0 ? 1.0 + bal : 1.0, bal > 0.0 ? 1.0 - bal : 1.0 };
}

// The parameter counts 0.24 dB a step: 50 is 12 dB, a factor of about 3.98.
inline double driveOf (const Block& b) noexcept { return std::pow (10.0, b.q[roDriveIndex] * 0.24 / 20.0); }
} // namespace

void Rotary::start (double fs)
{
    // Room for the longest read, two horn swings of 0.58 ms plus 3 samples: about 59 samples at 48
    // kHz, where the line gets 256. The size must be a power of two for the mask to wrap.
    size = lineSizeFor (fs * 0.004 + 16.0);
    mask = size - 1;
    w = 0;
    bm.assign ((size_t) size, 0.0f);
    quiet.emptied (size);
    dist = 40.0;
    kd = gh = gd = 1.0;
    std::fill (std::begin (dl), std::end (dl), 0.0);
    std::fill (std::begin (gn), std::end (gn), 0.0);
    std::fill (std::begin (at), std::end (at), 0.0);
    hpC = ov::biquad (ov::biquadHighPass, std::min (800.0, 0.45 * fs), 0.5, fs);
    lpC = ov::biquad (ov::biquadLowPass, std::min (800.0, 0.45 * fs), 0.5, fs);
    hA = dA = hS = dS = 0.0;
    clear();
}

void Rotary::clear() noexcept
{
    std::fill (bm.begin(), bm.end(), 0.0f);
    quiet.emptied (size);
    for (double* s : { hpL, hpR, lpL, lpR })
        s[0] = s[1] = 0.0;
    tL = tR = 0.0;
    rest();
    // Angles and speeds survive a clear, so the rotors do not jump; only a NaN or infinity becomes
    // 0, as turn() would carry it on for good.
    hA = keepFinite (hA);
    dA = keepFinite (dA);
    hS = keepFinite (hS);
    dS = keepFinite (dS);
}

void Rotary::turn (const Block& b) noexcept
{
    const int speed = speedOf (b.q[roSpeedIndex]);
    const double m = b.m;
    hS = spin (hS, hornSpeed[speed], 0.35, 0.6, m, b.fs);
    dS = spin (dS, drumSpeed[speed], 2.0, 1.7, m, b.fs);
    hA = frac (hA + hS * m / b.fs);
    // The drum turns against the horn. frac() also wraps below zero: 0.001 less 0.0038 becomes
    // 0.9972.
    dA = frac (dA - dS * m / b.fs);
}

void Rotary::readersAt (const Block& b, double* delays, double* levels, double* tones) const noexcept
{
    const double amH = 0.85 - 0.5 * dist / 100.0, amD = 0.45 - 0.25 * dist / 100.0;
    const double spr = 0.25 - 0.15 * dist / 100.0;
    const double mkH = 1.0 / std::sqrt (1.0 - amH / 2.0), mkD = 1.0 / std::sqrt (1.0 - amD / 2.0);
    const double dopH = 0.58 * b.fs / 1000.0, dopD = 0.25 * b.fs / 1000.0;
    const double c[4] = { std::cos (twoPi * (hA + spr)), std::cos (twoPi * (hA - spr)), std::cos (twoPi * (dA + spr)),
                          std::cos (twoPi * (dA - spr)) };
    for (int k = 0; k < 2; ++k)
    {
        // Slots 0 and 1 are the horn left and right, 2 and 3 the drum. Facing a microphone (c = 1)
        // gives the shortest delay, 3 samples, which keeps the Hermite read's newer neighbour
        // behind the write slot.
        delays[k] = dopH + 3.0 - dopH * c[k];
        delays[k + 2] = dopD + 3.0 - dopD * c[k + 2];
        levels[k] = gh * mkH * (1.0 - amH * (1.0 - c[k]) / 2.0);
        levels[k + 2] = gd * mkD * (1.0 - amD * (1.0 - c[k + 2]) / 2.0);
        // The horn's tone opens from 2500 Hz facing away to 8000 Hz facing the microphone.
        tones[k] = 1.0 - std::exp (-twoPi * (2500.0 + 2750.0 * (1.0 + c[k])) / b.fs);
    }
}

void Rotary::run (const Block& b, double* l, double* r) noexcept
{
    const int m = b.m;
    double s0, s1;
    // Coming in clears the filters but not the line, which holds the sound just before.
    if (! enter (ov::on (b.q[roOnIndex]), b.fstep, s0, s1, [this] {
            for (double* s : { hpL, hpR, lpL, lpR })
                s[0] = s[1] = 0.0;
            tL = tR = 0.0;
        }))
    {
        for (int i = 0; i < m; ++i)
        {
            w = (w + 1) & mask;
            bm[(size_t) w] = (float) ((l[i] + r[i]) / 2.0);
        }
        quiet.wrote (bm.data(), bm.data(), mask, w, m, b.quietIn, size);
        return;
    }

    const double kdT = driveOf (b);
    const Balance bal = balanceOf (b);
    if (! primed)
    {
        // Coming in, the rotors start at the chosen speed without a run-up, from the angles they
        // were left at.
        const int speed = speedOf (b.q[roSpeedIndex]);
        dist = b.q[roDistIndex];
        kd = kdT;
        gh = bal.horn;
        gd = bal.drum;
        hS = hornSpeed[speed];
        dS = drumSpeed[speed];
    }
    turn (b);
    dist = glide (dist, b.q[roDistIndex], b.kc, 1e-3);
    gh = glide (gh, bal.horn, b.kc, 1e-5);
    gd = glide (gd, bal.drum, b.kc, 1e-5);

    double D1[4], q1[4], t1[2];
    readersAt (b, D1, q1, t1);
    primeWith ([&] {
        std::copy (D1, D1 + 4, dl);
        std::copy (q1, q1 + 4, gn);
        std::copy (t1, t1 + 2, at);
    });
    const double kd0 = kd;
    kd = glide (kd, kdT, b.kc, 1e-5);
    const double mk0 = std::pow (kd0, -0.55), mk1 = std::pow (kd, -0.55);

    const double inv = 1.0 / m;
    const float* line = bm.data();
    for (int i = 0; i < m; ++i)
    {
        const double t = (i + 1) * inv;
        const double s = ramp (s0, s1, t);
        const double drive = ramp (kd0, kd, t), mk = ramp (mk0, mk1, t);
        const double x = (l[i] + r[i]) / 2.0;
        w = (w + 1) & mask;
        // At s = 0 this writes the plain sum, as the branch for an effect that is off does, so the
        // drive fades in without a step in the line.
        bm[(size_t) w] = (float) (x + s * (std::tanh (drive * x) * mk - x));
        auto at_ = [&] (const double* from, const double* to, int k) { return ramp (from[k], to[k], t); };
        const double hl = section (hpC, hpL, readLine (line, mask, w, at_ (dl, D1, 0)));
        const double hr = section (hpC, hpR, readLine (line, mask, w, at_ (dl, D1, 1)));
        const double dlo = section (lpC, lpL, readLine (line, mask, w, at_ (dl, D1, 2)));
        const double dro = section (lpC, lpR, readLine (line, mask, w, at_ (dl, D1, 3)));
        // A second-order high pass and low pass at one corner are half a cycle apart; the minus
        // sign keeps horn and drum from cancelling around it.
        tL += at_ (at, t1, 0) * (-hl - tL);
        tR += at_ (at, t1, 1) * (-hr - tR);
        const double yl = at_ (gn, q1, 0) * tL + at_ (gn, q1, 2) * dlo;
        const double yr = at_ (gn, q1, 1) * tR + at_ (gn, q1, 3) * dro;
        l[i] += s * (yl - l[i]);
        r[i] += s * (yr - r[i]);
    }
    quiet.wrote (bm.data(), bm.data(), mask, w, m, b.quietIn, size);
    std::copy (D1, D1 + 4, dl);
    std::copy (q1, q1 + 4, gn);
    std::copy (t1, t1 + 2, at);
}

bool Rotary::resting (const Block& b) const noexcept
{
    const Balance bal = balanceOf (b);
    bool still = tL == 0.0 && tR == 0.0 && dist == (double) b.q[roDistIndex] && kd == driveOf (b) && gh == bal.horn
                 && gd == bal.drum;
    for (const double* s : { hpL, hpR, lpL, lpR })
        still = still && s[0] == 0.0 && s[1] == 0.0;
    return quiet.empty (size) && atRest (ov::on (b.q[roOnIndex]), still);
}

void Rotary::slept (const Block& b, bool last) noexcept
{
    // The line holds only silence here, so moving the write slot is enough. When faded out the
    // rotors stand still, just as run() returns before turn().
    w = (w + b.m) & mask;
    if (fade == 0.0)
        return;
    turn (b);
    if (last)
        readersAt (b, dl, gn, at);
}

double Rotary::clean() noexcept
{
    double S = 0.0;
    for (double* s : { hpL, hpR, lpL, lpR })
    {
        ov::flush (s);
        S += s[0];
    }
    tL = ov::flushed (tL);
    tR = ov::flushed (tR);
    // Angles, speeds and drive are added too, so a NaN in one of them shows in the sum.
    S += tL + tR + hA + dA + hS + dS + kd;
    for (double v : dl)
        S += v;
    return S;
}

} // namespace fxboard
