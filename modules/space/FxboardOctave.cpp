/*
 * Shifts the sound one and two octaves down and one up by reading a delay line at other speeds,
 * with two crossfaded taps per voice. run stores the input and feeds a decimated mono copy to
 * findPitch, whose period per lets jump move a tap by whole cycles. Out of circuit, write alone
 * keeps the input lines current. prime then rebuilds the filters, the decimated copy and the
 * period from that history before the voices start again.
 */
#include "FxboardOctave.h"

#include "dsp/OvNumeric.h"

namespace fxboard
{

namespace
{
// The Q values of two second-order low-passes that together make a fourth-order Butterworth
// filter.
constexpr double qFirst = 0.5412;
constexpr double qSecond = 1.3066;
// How much a tap's delay grows per sample. The pitch ratio is 1 minus this: 0.5 gives an octave
// down, 0.75 two octaves down and -1 an octave up.
constexpr double ratioInc[3] = { 0.5, 0.75, -1.0 };
constexpr double grainMs[3] = { 32.0, 24.0, 16.0 };
constexpr int levelIndex[3] = { 0, 1, 2 }; // ocSub1, ocSub2, ocUp
constexpr int dryIndex = 3;
constexpr int dbMask = 2047;

inline int roundHalfUp (double x) noexcept { return (int) std::floor (x + 0.5); }
} // namespace

void Octave::start (double rate, int latency)
{
    fs = rate;
    lat = latency;
    size = lineSizeFor (fs * 0.12 + 64.0);
    mask = size - 1;
    hi = size - 8;
    w = 0;
    for (auto* line : { &bl, &br, &ul, &ur })
        line->assign ((size_t) size, 0.0f);

    // Sets up the pitch search at about 8 kHz. At 48 kHz D is 6, the window nw is 160 points (20
    // ms), a search comes every 80 points (10 ms), and the lags run from 6 to 200, about 1300 down
    // to 40 Hz.
    D = std::max (1, roundHalfUp (fs / 8000.0));
    fd = fs / D;
    tmax = (int) std::ceil (fd / 40.0);
    nw = roundHalfUp (fd * 0.02);
    hop = std::max (8, roundHalfUp (fd * 0.01));
    tmin = std::max (2, (int) std::floor (fd / 1300.0));

    // The octave-up voice reads at double speed, which would fold anything above a quarter of the
    // sample rate; this pair cuts from a fifth. The pair at 1800 Hz does the same service for the
    // decimation.
    aa1 = ov::biquad (ov::biquadLowPass, fs * 0.2, qFirst, fs);
    aa2 = ov::biquad (ov::biquadLowPass, fs * 0.2, qSecond, fs);
    d1 = ov::biquad (ov::biquadLowPass, std::min (1800.0, 0.45 * fs), qFirst, fs);
    d2 = ov::biquad (ov::biquadLowPass, std::min (1800.0, 0.45 * fs), qSecond, fs);
    hpA = 1.0 - std::exp (-twoPi * 30.0 / fs);

    db.assign (dbMask + 1, 0.0f);
    lin.assign ((size_t) (tmax + nw + 8), 0.0);
    r.assign ((size_t) (tmax + 4), 0.0);

    const double wander = fs * 0.0125;
    for (int k = 0; k < 3; ++k)
    {
        Voice& v = sh[k];
        v.inc = ratioInc[k];
        v.tg = grainMs[k] * fs / 1000.0;
        v.dph = 1.0 / v.tg;
        // The home delay of a tap. The upward voice's delay shrinks by tg over a grain, so it
        // starts that much further back: at 48 kHz 600 + 768 + 2 = 1370 samples, against 602 for
        // the two downward voices.
        v.S = v.inc > 0.0 ? wander + 2.0 : wander + v.tg * (-v.inc) + 2.0;
    }
    clear();
}

void Octave::restVoices() noexcept
{
    for (auto& v : sh)
    {
        v.ph = 0.0;
        v.dA = v.S;
        // Tap B is half a grain into its life when the phase is 0, so its delay has already moved
        // by half a grain's drift.
        v.dB = v.S + v.inc * v.tg / 2.0;
        v.lvl = 0.0;
    }
}

void Octave::clear()
{
    for (auto* line : { &bl, &br, &ul, &ur })
        std::fill (line->begin(), line->end(), 0.0f);
    quiet.emptied (size);
    std::fill (db.begin(), db.end(), 0.0f);
    for (double* s : { zl1, zl2, zr1, zr2, dz1, dz2 })
        s[0] = s[1] = 0.0;
    hpz = 0.0;
    dn = hopN = 0;
    per = hz = clar = lev = 0.0;
    primed = false;
    restVoices();
}

void Octave::feedFinder (double mono, bool search) noexcept
{
    hpz += hpA * (mono - hpz);
    const double v = section (d2, dz2, section (d1, dz1, mono - hpz));
    if (++dn >= D)
    {
        dn = 0;
        dw = (dw + 1) & dbMask;
        db[(size_t) dw] = (float) v;
        // prime passes search as false and runs a single search at the end, instead of one per hop
        // over old sound.
        if (search && ++hopN >= hop)
        {
            hopN = 0;
            findPitch();
        }
    }
}

void Octave::prime()
{
    // write does not fill the filtered lines, so the last 100 ms of them are rebuilt here. At 48
    // kHz that is 4800 samples, more than the 1370 + 2 * 1200 + 768 = 4538 that jump allows the
    // upward voice at the longest period.
    const int n = std::min (size - 4, roundHalfUp (fs * 0.1));
    for (double* s : { zl1, zl2, zr1, zr2, dz1, dz2 })
        s[0] = s[1] = 0.0;
    std::fill (db.begin(), db.end(), 0.0f);
    dn = hopN = 0;
    per = hz = clar = 0.0;
    primed = false;
    const int j = (w - n + 1) & mask;
    // Starts the high-pass at the oldest sample, so that an offset in the sound does not look like
    // a step.
    hpz = (double) bl[(size_t) j] + br[(size_t) j];
    for (int k = n - 1; k >= 0; --k)
    {
        const size_t i = (size_t) ((w - k) & mask);
        ul[i] = (float) section (aa2, zl2, section (aa1, zl1, bl[i]));
        ur[i] = (float) section (aa2, zr2, section (aa1, zr1, br[i]));
        feedFinder ((double) bl[i] + br[i], false);
    }
    restVoices();
    findPitch();
}

void Octave::write (const double* l, const double* rr, int m) noexcept
{
    writeLines (bl, br, mask, w, l, rr, m);
}

// Gives a tap its new delay, a whole number of periods from the other tap's, so that both are in
// phase while they crossfade. Without a usable period, or when the aligned place is too far off,
// it falls back on the home delay.
double Octave::jump (const Voice& v, double other) const noexcept
{
    const double P = per;
    if (! (P > 4.0))
        return v.S;
    if (v.inc > 0.0)
    {
        // Picks the aligned delay nearest home. With S at 602, a period of 240 and the other tap
        // at 986, k is 2 and the new delay 506.
        const int k = std::max (0, roundHalfUp ((other - v.S) / P));
        double d = other - k * P;
        if (d < 2.0 && k > 0)
            d += P;
        return (d < 2.0 || d > v.S + 2.0 * P + v.tg) ? v.S : d;
    }
    const int k = std::max (0, roundHalfUp ((v.S - other) / P));
    double d = other + k * P;
    // An upward tap loses this much delay in a grain. Starting any nearer, it would catch up with
    // the slot being written, so it is moved back by whole periods.
    const double need = v.tg * (-v.inc) + 2.0;
    if (d < need)
        d += P * std::ceil ((need - d) / P);
    return d > v.S + 2.0 * P + v.tg ? v.S : d;
}

void Octave::run (const Block& b, const float* win, const double* l, const double* rr, double* dryL, double* dryR,
                  double* accL, double* accR) noexcept
{
    const int m = b.m;
    // The first block after a clear or prime takes the knob levels at once instead of gliding up
    // to them.
    if (! primed)
    {
        dryG = b.q[dryIndex] / 100.0;
        for (int k = 0; k < 3; ++k)
            sh[k].lvl = b.q[levelIndex[k]] / 100.0;
        primed = true;
    }
    const double g0 = dryG;
    const double g1 = glide (dryG, b.q[dryIndex] / 100.0, b.kc, 1e-5);
    dryG = g1;
    // The whole block is stored before the voices run, so they retrace its slots from here. They
    // also use the period found by the end of the block.
    const int w0 = w;
    const float* BL = bl.data();
    const float* BR = br.data();
    for (int i = 0; i < m; ++i)
    {
        w = (w + 1) & mask;
        bl[(size_t) w] = (float) l[i];
        br[(size_t) w] = (float) rr[i];
        ul[(size_t) w] = (float) section (aa2, zl2, section (aa1, zl1, l[i]));
        ur[(size_t) w] = (float) section (aa2, zr2, section (aa1, zr1, rr[i]));
        feedFinder (l[i] + rr[i]);
        // The dry sound is delayed by the latency the engine publishes. dryL and dryR keep it at
        // full level, while the accumulators start with it scaled by the DRY knob.
        const double yl = BL[(w - lat) & mask];
        const double yr = BR[(w - lat) & mask];
        dryL[i] = yl;
        dryR[i] = yr;
        const double g = g0 + (g1 - g0) * (i + 1) / m;
        accL[i] = g * yl;
        accR[i] = g * yr;
    }

    for (int k = 0; k < 3; ++k)
    {
        Voice& v = sh[k];
        const double l0 = v.lvl;
        const double l1 = glide (l0, b.q[levelIndex[k]] / 100.0, b.kc, 1e-5);
        v.lvl = l1;
        // A muted voice is skipped whole; its phase and taps stand still until its level rises.
        if (l0 == 0.0 && l1 == 0.0)
            continue;
        const float* LL = k == 2 ? ul.data() : BL;
        const float* LR = k == 2 ? ur.data() : BR;
        for (int i = 0; i < m; ++i)
        {
            const int wi = (w0 + 1 + i) & mask;
            const double p0 = v.ph;
            v.ph += v.dph;
            // A tap jumps where its own window is zero, so the jump is not heard: A when the phase
            // wraps, B when it passes one half.
            if (v.ph >= 1.0)
            {
                v.ph -= 1.0;
                v.dA = jump (v, v.dB);
            }
            else if (p0 < 0.5 && 0.5 <= v.ph)
                v.dB = jump (v, v.dA);
            v.dA = std::clamp (v.dA + v.inc, 1.0, (double) hi);
            v.dB = std::clamp (v.dB + v.inc, 1.0, (double) hi);
            const double x = v.ph * 1024.0;
            const int xi = std::min (1024, (int) x);
            const double gA = win[xi] + (x - xi) * (win[xi + 1] - win[xi]);
            const double gB = 1.0 - gA;
            const double lev1 = l0 + (l1 - l0) * (i + 1) / m;
            accL[i] += lev1 * (gA * readLine (LL, mask, wi, v.dA) + gB * readLine (LL, mask, wi, v.dB));
            accR[i] += lev1 * (gA * readLine (LR, mask, wi, v.dA) + gB * readLine (LR, mask, wi, v.dB));
        }
    }
}

void Octave::findPitch() noexcept
{
    const int count = nw + tmax + 2;
    // Copied newest first, so that a lag is a plain offset into the past.
    for (int k = 0; k < count; ++k)
        lin[(size_t) k] = db[(size_t) ((dw - k) & dbMask)];
    double e0 = 0.0;
    for (int k = 0; k < nw; ++k)
        e0 += lin[(size_t) k] * lin[(size_t) k];
    // Halved because the finder is fed the sum of both sides.
    lev = std::sqrt (e0 / nw) * 0.5;
    // In near silence per keeps its last value, so the voices go on jumping by the last known
    // period.
    if (e0 < nw * 1e-9)
    {
        hz = clar = 0.0;
        return;
    }
    // et is the energy of the window t points back. It is slid along by adding the point that
    // enters and taking off the one that leaves, here up to the first lag needed.
    double et = e0;
    for (int t = 0; t <= tmin - 2; ++t)
        et += lin[(size_t) (t + nw)] * lin[(size_t) (t + nw)] - lin[(size_t) t] * lin[(size_t) t];
    // One lag more at either end, because the peak tests read both neighbours. A perfect repeat
    // gives a value of 1.
    for (int t = tmin - 1; t <= tmax + 1; ++t)
    {
        double c = 0.0;
        const double* a = lin.data();
        const double* bb = lin.data() + t;
        for (int k = 0; k < nw; ++k)
            c += a[k] * bb[k];
        r[(size_t) t] = 2.0 * c / (e0 + et + 1e-30);
        et += lin[(size_t) (t + nw)] * lin[(size_t) (t + nw)] - lin[(size_t) t] * lin[(size_t) t];
    }

    // Steps off the slope around lag zero, which would pass for a very short period. If the
    // correlation never falls to 0.3, no peak is found.
    int t0 = tmin;
    while (t0 <= tmax && r[(size_t) t0] > 0.3)
        ++t0;
    t0 = std::max (t0, tmin + 1);
    int best = -1;
    double bestV = -2.0;
    for (int t = t0; t <= tmax - 1; ++t)
        if (r[(size_t) t] > bestV && r[(size_t) t] >= r[(size_t) t - 1] && r[(size_t) t] > r[(size_t) t + 1])
        {
            best = t;
            bestV = r[(size_t) t];
        }
    if (best < 0)
    {
        hz = clar = 0.0;
        return;
    }

    // Takes the earliest peak within 90 % of the best, as multiples of the period match about as
    // well. With 0.95 at lag 40 and 0.97 at lag 80, lag 40 wins: 200 Hz at 8 kHz, not 100. A
    // parabola through three points places the peak between lags.
    double pv = bestV, p = best;
    for (int t = t0; t <= best; ++t)
    {
        const double a = r[(size_t) t - 1], bv = r[(size_t) t], c = r[(size_t) t + 1];
        if (! (bv >= a && bv > c))
            continue;
        const double den = a - 2.0 * bv + c;
        const double dx = den < 0.0 ? 0.5 * (a - c) / den : 0.0;
        const double top = bv - 0.25 * (a - c) * dx;
        if (top >= 0.9 * bestV)
        {
            pv = top;
            p = t + dx;
            break;
        }
    }

    // Follows the peak at 2, 3 and more periods. Dividing its place by q divides the error too: a
    // peak at 160.8 for q = 4 gives 40.2. It stops at the first multiple without a strong peak.
    for (int q = 2; q <= 63; ++q)
    {
        const int t = roundHalfUp (q * p);
        if (t >= tmax)
            break;
        int u = t;
        if (r[(size_t) t - 1] > r[(size_t) u])
            u = t - 1;
        if (r[(size_t) t + 1] > r[(size_t) u])
            u = t + 1;
        if (u <= tmin || u >= tmax)
            break;
        const double a = r[(size_t) u - 1], bv = r[(size_t) u], c = r[(size_t) u + 1];
        if (bv < a || bv < c || bv < 0.85 * pv)
            break;
        const double den = a - 2.0 * bv + c;
        p = (u + (den < 0.0 ? 0.5 * (a - c) / den : 0.0)) / q;
    }

    // Back to full-rate samples: 40.0 * 6 = 240. The voices get this period even when the match is
    // too weak, at 0.9 or less, for a pitch to be reported.
    per = p * D;
    if (pv > 0.9)
    {
        hz = fs / per;
        clar = std::min (1.0, pv);
    }
    else
    {
        hz = 0.0;
        clar = std::max (0.0, pv);
    }
}

double Octave::clean() noexcept
{
    double S = 0.0;
    for (double* s : { zl1, zl2, zr1, zr2, dz1, dz2 })
    {
        ov::flush (s);
        S += s[0];
    }
    hpz = ov::flushed (hpz);
    // The period, the dry gain and the taps are added so that the engine's check sees a NaN in
    // them too.
    S += hpz + per + dryG;
    for (const auto& v : sh)
        S += v.dA + v.dB;
    return S;
}

} // namespace fxboard
