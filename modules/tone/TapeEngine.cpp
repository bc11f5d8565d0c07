/*
 * Turns stereo blocks into the sound of a tape machine, with meters taken along the way. run()
 * reads the parameters once and cuts the block into sub-chunks; each one glides the controls,
 * moves the transport, then goes through record electronics at four times the rate, the magnetic
 * tape at four or eight, the track lines and back to the base rate for head, hiss, crosstalk and
 * hum. Channel state lives in ch and is lifted into Pairs for each loop, then put back. start()
 * must come first, since it sizes the lines and makes the first set-up. slept() stands in for
 * run() over silence and advances what would still move.
 */
#include "TapeEngine.h"

#include "dsp/OvGlide.h"
#include "dsp/OvHermite.h"

#include <algorithm>
#include <cmath>

namespace tape
{

namespace
{
constexpr double twoPi = 2.0 * M_PI;

using ov::on;

inline double dbToGain (double dB) noexcept { return std::pow (10.0, dB / 20.0); }

/** One glide step, landing on the target within eps. */
inline void glide (double& v, double t, double k, double eps) noexcept
{
    // Landing exactly matters: settled() compares the glided values with their targets by
    // equality, and glideHead() stops redesigning the head once its knobs no longer move.
    v = ov::glide (v, t, k, eps);
}

/** One state of both channels, side by side. */
inline Pair both (const Channel (&ch)[2], double Channel::*state) noexcept
{
    return Pair { ch[0].*state, ch[1].*state };
}

/** Puts both channels' state back from where it ran side by side. */
inline void keep (Channel (&ch)[2], double Channel::*state, Pair v) noexcept
{
    ch[0].*state = v[0];
    ch[1].*state = v[1];
}

/** The tape read at delay d quarter-samples behind w (four-point Hermite, exact when d is
    whole); silence where nothing was written since the tape was declared blank. */
inline double readAt (const float* line, int mask, int w, double d, int since) noexcept
{
    const int di = (int) d;
    const double f = d - di;
    // The oldest point the interpolation touches is di + 2 behind w. With since = 10, di = 6 is
    // still read and di = 7 gives silence.
    if (! (di + 3 < since))
        return 0.0;
    const double z = line[(w - di) & mask];
    if (f == 0.0)
        return z;
    // This neighbour is newer than z. A fractional d below 1 would therefore read ahead of the
    // write position, which is why readTracks() holds its delays at 1 or more.
    const double ym = line[(w - di + 1) & mask];
    const double y1 = line[(w - di - 1) & mask];
    const double y2 = line[(w - di - 2) & mask];
    return ov::hermite (ym, z, y1, y2, f);
}
} // namespace

Engine::Engine() : Processor (tape::paramCount, tape::mixIndex, tape::outIndex, tape::bypassIndex), layout (fullLayout())
{
    for (int m = 0; m < 4; ++m)
        curveOf (m); // built here, off the audio thread
    curve = &curveOf (0);
    head.clear();
    ms = settingsOf (1, 0, 0);
    // One entry per combination, the first index running fastest: c = 17 gives settingsOf (2, 1,
    // 1). latencyFor() looks entries up by machineCode(), so that code has to count in the same
    // order.
    for (int c = 0; c < (int) reach.size(); ++c)
    {
        const MachineSettings m = settingsOf (c % 3, c / 3 % 4, c / 12);
        reach[(size_t) c] = { m.wow, m.flut, m.fw, m.ff };
    }
}

Engine::~Engine() = default;

void Engine::readParams (const float* raw) noexcept
{
    // Only the processor's own array can be skipped on an unchanged serial. Reading a foreign
    // array leaves qHeld false, so the next call with the own array reads afresh. Each real read
    // bumps qReads, which is how targetsNow() learns that its kept targets are stale.
    const bool own = raw == params;
    if (own && qHeld && qSerial == paramsSerial())
        return;
    ov::sanitiseAll (layout, raw, q.data());
    qHeld = own;
    qSerial = paramsSerial();
    ++qReads;
    wantCode = machineCode (q.data());
}

int Engine::latencyFor (const float* p)
{
    // Asked for every chunk, and from the message thread too: only the five values the delay
    // depends on, each read as readParams reads it, and nothing kept.
    std::array<float, tape::paramCount> v {};
    for (int i : { speedIndex, machineIndex, eqIndex, wowIndex, flutterIndex })
        v[(size_t) i] = layout[(size_t) i].sanitise (p[i]);
    const Reach& m = reach[(size_t) machineCode (v.data())];
    const double W = v[wowIndex] / 100.0 * m.wow;
    const double F = v[flutterIndex] / 100.0 * m.flut;
    // The wow and drift's reach (3.5 times the drift's RMS) and the two flutters'.
    const double E = 1000.0 * (W * (1.0 / (twoPi * m.fw) + 0.2785211504108169) + F * 1.1296296296296295 / (twoPi * m.ff));
    // The delay moves in four steps so that most knob movements leave the latency alone. At 48 kHz
    // a reach of 1.0 ms falls in the 2 ms tier: 96 samples, and 111 + 96 = 207 in all.
    const double tier = E <= 0.3 ? 0.5 : E <= 1.2 ? 2.0 : E <= 4.8 ? 8.0 : 25.0;
    const int n = (int) std::lround (sampleRate * tier / 1000.0);
    return 111 + std::max (2, n);
}

double Engine::tailSeconds (const float* p)
{
    std::array<float, tape::paramCount> v {};
    ov::sanitiseAll (layout, p, v.data());
    // The same threshold as in targetsFor(), so the tail is zero exactly when the print-through
    // target is zero.
    if (! (v[printIndex] > -69.5f))
        return 0.0;
    // The echo's own band-pass rings out within a few milliseconds of it.
    return machineSettings (v.data()).print + 0.05;
}

void Engine::start()
{
    // The transport starts first because tr.size, the length of both track lines, is read just
    // below. The lines are allocated here, and reset() later keeps them.
    const double fs = sampleRate;
    tr.start (fs);
    for (auto& c : ch)
    {
        c.line.assign ((size_t) tr.size, 0.0f);
        c.tape = Magnet {};
        c.clearPath();
        c.h8 = 0.0;
    }
    clearRings();
    qHeld = keptValid = false;
    // No block has a length of -1, so the cached glide factors are worked out again for the new
    // sample rate.
    gM = gN = -1;
    readParams (params);
    ms = machineSettings (q.data());
    code = -1;
    head.clear();
    pe = de = lu = ld = hissShelf = First {};
    curve = &curveOf (0);
    ev = 0.0;
    pA = pB = 0.0;
    primed = primed2 = false;
    fd = 0.0;
    held = since = 0;
    wpos = 0;
    hissRms = ptNorm = 1.0;
    skip = true;
    quiet = 0;
    gi = hs = 1.0;
    ba = hz = hm = xt = pt = wv = fv = theta = 0.0;
    vBump = vHigh = vBias = 100.0;
    ag = dyn = 1.0;
    msIn = msWet = ew = sq = 0.0;
    sampleCount = rn = 0;
    repL = repR = 0.0;
    blankFor = 0;
    tapeStill = false;
    xa = 1.0 - std::exp (-twoPi * 250.0 / fs);
    // A one-pole average with a time constant of 65 ms, run once per base-rate sample in
    // recordIn() and, towards zero, in slept().
    kvu = 1.0 - std::exp (-1.0 / (0.065 * fs));

    // The set-up the first sub-chunk makes, done here while nothing plays: that sub-chunk then
    // repeats only what the parameters have moved since (the set-up and the head are functions
    // of them alone).
    headDesigned = false;
    vBump = q[bumpIndex];
    vHigh = q[highIndex];
    vBias = q[biasIndex];
    setup();
}

// With since at 0 the test in readAt() fails for every delay, so old tape reads as silence without
// clearing the long lines. The glided controls and primed are left alone, so playback goes on from
// the present settings; fd at 0 makes it fade in.
void Engine::reset()
{
    clearRings();
    for (auto& c : ch)
    {
        c.h8 = 0.0;
        c.clearPath();
        clearTape (c.tape, curve);
    }
    // The tape is not wiped: what is on it is simply not read again.
    since = held = 0;
    fd = 0.0;
    blankFor = 0;
    tapeStill = false;
    tr.reset();
    msIn = msWet = ew = 0.0;
}

void Engine::clearRings() noexcept
{
    os.reset();
    more.reset();
    std::fill (std::begin (headLine), std::end (headLine), Pair {});
}

// Everything that depends on the machine is derived here from q. The order counts: ms comes first,
// the curve follows from it, and the head is designed last from both, using the glided vBump,
// vHigh and vBias, which the caller must have set. Counting setups invalidates the kept targets,
// since hissRms, ptNorm and ms can change without a new parameter read.
void Engine::setup() noexcept
{
    const double fs = sampleRate;
    ms = machineSettings (q.data());
    code = ms.code();
    ++setups;
    curve = &curveOf (ms.mi);
    ev = ms.ev;
    for (auto& c : ch)
        setTape (c.tape, ms);

    pe = shelf1 (ms.fz, ms.fp, 4.0 * fs);
    de = invert1 (pe);
    if (ms.lf == 1)
    {
        ld = shelf1 (25.0, 50.0, fs);
        // Halving both numerator terms halves the gain at every frequency. It is done before the
        // inversion, so lu makes up for the halving as well and the pair cancels.
        ld.c0 *= 0.5;
        ld.c1 *= 0.5;
        lu = invert1 (ld);
    }
    else
        ld = lu = First {};
    hissShelf = shelf1 (ms.fz, std::min (4.0 * ms.fz, 0.45 * fs), fs);

    // The in-band power of the generator's noise (variance 1/3) through the hiss shelf.
    const double f0 = 20.0, f1 = std::min (20000.0, fs / 2.0);
    // The power response is averaged at the centres of 400 equal bands, then scaled by the share
    // of the spectrum they cover. A flat shelf of gain 1 at 48 kHz would give P = 19980 * 2 /
    // 48000 = 0.8325 and hissRms = sqrt (0.2775), about 0.527. targetsFor() divides by this, so
    // the hiss knob sets a true RMS level.
    double sum = 0.0;
    for (int j = 0; j < 400; ++j)
    {
        const double f = f0 + (f1 - f0) * (j + 0.5) / 400.0;
        const double w = twoPi * f / fs;
        // H(z) = (c0 + c1 z^-1) / (1 + c2 z^-1)
        const double nr = hissShelf.c0 + hissShelf.c1 * std::cos (w), ni = -hissShelf.c1 * std::sin (w);
        const double dr = 1.0 + hissShelf.c2 * std::cos (w), di = -hissShelf.c2 * std::sin (w);
        sum += (nr * nr + ni * ni) / (dr * dr + di * di);
    }
    const double P = sum / 400.0 * (f1 - f0) * 2.0 / fs;
    hissRms = std::sqrt (P / 3.0);

    tr.setup (ms, fs);

    // Print-through passes a low-pass at 2 kHz and then loses what a second one at 300 Hz lets
    // through, which leaves a band-pass. ptNorm is the reciprocal of that band-pass's gain at 1
    // kHz, so an echo there comes out at the level the knob asks for. The coefficients are for
    // four times the rate, where readTracks() runs the filters.
    pA = 1.0 - std::exp (-twoPi * 2000.0 / (4.0 * fs));
    pB = 1.0 - std::exp (-twoPi * 300.0 / (4.0 * fs));
    const double b = 1.0 - pA, e = 1.0 - pB, cw = std::cos (twoPi * 1000.0 / (4.0 * fs));
    ptNorm = 1.0 / std::sqrt (pA * pA / (1.0 - 2.0 * b * cw + b * b) * e * e * (2.0 - 2.0 * cw) / (1.0 - 2.0 * e * cw + e * e));

    head.design (vBump, vHigh, vBias, Head::allParts, ms, *curve, fs);
    headDesigned = true;
}

void Engine::recordIn (const double* L, const double* R, int m, const Ramp& r) noexcept
{
    Channel& a = ch[0];
    Channel& b = ch[1];
    const double inv = 1.0 / m;
    const double g0 = ms.g0;

    // 1-3. Record level, meters at the tape, record low lift; and what each sample's quarters use.
    Pair zLu = both (ch, &Channel::zLu);
    for (int i = 0; i < m; ++i)
    {
        // The ramp reaches 1 on the last sample, so a sub-chunk ends exactly on the value the next
        // one starts from. With m = 16, sample 7 sits at 0.5.
        const double t = (i + 1) * inv;
        const double giI = r.gi0 + (r.gi1 - r.gi0) * t;
        const double hsI = hsAt[i] = r.hs0 + (r.hs1 - r.hs0) * t;
        const double fdI = fdAt[i] = r.fd0 + (r.fd1 - r.fd0) * t;
        // Takes the record level and the tape's small-signal gain off again after playback, so a
        // quiet signal returns at the level it came in. With g0 = 0.5 and hsI = 4 the factor is
        // 0.5.
        moAt[i] = 1.0 / (g0 * hsI);
        baAt[i] = r.ba0 + (r.ba1 - r.ba0) * t;

        const Pair in = Pair { L[i], R[i] } * giI * fdI;
        // Only the meters see the record level here. The audio gets hsAt later, in
        // recordElectronics(), and goes through the low lift without it.
        const Pair lv = in * hsI;
        const double lvL = std::abs (lv[0]), lvR = std::abs (lv[1]);
        a.vu += kvu * (lvL - a.vu);
        b.vu += kvu * (lvR - b.vu);
        a.peak = std::max (a.peak, lvL);
        b.peak = std::max (b.peak, lvR);
        base[i] = lu.run (zLu, in);
    }
    keep (ch, &Channel::zLu, zLu);
}

void Engine::recordElectronics (Pair* v, int q4) noexcept
{
    // 4-5c. Four times the rate; record electronics, pre-emphasis.
    Pair zPe = both (ch, &Channel::zPe);
    const First::Fast pre = pe.fast();
    const double evNow = ev;
    for (int k = 0; k < q4; ++k)
    {
        Pair h = v[k] * hsAt[k >> 2];
        if (evNow != 0.0)
        {
            // The correction has the same sign for both halves of the wave, which makes even
            // harmonics. With evNow = 0.1, an h of 0.5 becomes 0.483 and -0.5 becomes -0.517.
            // smallSignalGain() uses the same formula, so g0 fits only while the two agree.
            const Pair mag = h < 0.0 ? -h : h;
            h -= evNow * h * h / (1.0 + mag);
        }
        v[k] = pre.run (zPe, h);
    }
    keep (ch, &Channel::zPe, zPe);
}

template <bool eight>
void Engine::runTapeAt (Pair* v, int q4) noexcept
{
    // 5d. The tape, at eight times the rate (its output one sample of that rate late, which
    // with its own sample is one quarter-sample) or at four.
    MagnetPair& tp = tapes;
    // The magnetic state is in tapes from here until store(); the copies in ch are out of date in
    // between.
    tp.load (ch[0].tape, ch[1].tape);
    const Curve& cv = *curve;
    if constexpr (eight)
    {
        Pair* w = more.up (v, q4);
        Pair h8 = both (ch, &Channel::h8);
        // The shift matches the rate to baAt, which has one bias value per base-rate sample: eight
        // tape steps share one with a shift of 3, four with a shift of 2 below.
        runTape (tp, cv, w, 2 * q4, baAt, 3, &h8);
        more.down (tape4);
        keep (ch, &Channel::h8, h8);
    }
    else
    {
        std::copy (v, v + q4, tape4);
        runTape (tp, cv, tape4, q4, baAt, 2, nullptr);
    }
    tp.store (ch[0].tape, ch[1].tape);
}

template <bool eight>
void Engine::path (double* L, double* R, int m, const Ramp& r) noexcept
{
    recordIn (L, R, m, r);
    Pair* v = os.up (base, m);
    recordElectronics (v, 4 * m);
    runTapeAt<eight> (v, 4 * m);

    // 5d-i. Each track on its line and off it again; 5j, 7. de-emphasis and down to the base rate.
    const double loudest = readTracks (v, m, r);
    // Counts quarter-samples since anything above tiny was last found on the tracks. settled()
    // waits for this to exceed the tape's length, and the cap keeps it from growing without end.
    blankFor = loudest > tiny ? 0 : std::min (blankFor + 4 * m, 2 * tr.size);
    Pair zDe = both (ch, &Channel::zDe);
    const First::Fast deFast = de.fast();
    for (int k = 0; k < 4 * m; ++k)
        v[k] = deFast.run (zDe, v[k]);
    keep (ch, &Channel::zDe, zDe);
    os.down (base);

    playback (L, R, m, r);
}

void Engine::playback (double* L, double* R, int m, const Ramp& r) noexcept
{
    Channel& a = ch[0];
    Channel& b = ch[1];
    const double inv = 1.0 / m;

    // 8-14. Playback low cut, drop-outs, hiss, the head.
    const bool hissOn = r.hz0 > 0.0 || r.hz1 > 0.0;
    uint32_t& seedL = tr.seed[Transport::hissL];
    uint32_t& seedR = tr.seed[Transport::hissR];
    Pair zLd = both (ch, &Channel::zLd), zHiss = both (ch, &Channel::zHiss), zTilt = both (ch, &Channel::zTilt);
    Pair bq[6];
    for (int s = 0; s < 6; ++s)
        bq[s] = Pair { a.bq[s], b.bq[s] };
    double ewL = 0.0, ewR = 0.0;
    for (int i = 0; i < m; ++i)
    {
        Pair y = ld.run (zLd, base[i]);
        // The playback energy for autoGain() is taken before drop-outs and hiss, so neither of
        // them moves the make-up gain.
        ewL += y[0] * y[0];
        ewR += y[1] * y[1];
        y *= tr.DG[i];
        if (hissOn)
        {
            const double t = (i + 1) * inv;
            const Pair u { Transport::random (seedL), Transport::random (seedR) };
            const Pair n = hissShelf.run (zHiss, u);
            y += n * (r.hz0 + (r.hz1 - r.hz0) * t) * tr.SP[i];
        }
        y = section (head.peak, bq, y);
        y = section (head.dip, bq + 2, y);
        y = section (head.cut, bq + 4, y);
        headLine[HeadFirRun::firHistory + i] = head.tilt.run (zTilt, y);
    }
    // Linear phase: the taps either side of the centre share their coefficient.
    headFir (HeadFirRun { head.folded, headLine, fdAt, L, R }, m);
    // The newest firHistory pairs go to the front as the history of the next sub-chunk. When m is
    // shorter than the history the ranges overlap, which a forward copy to a lower place handles.
    std::copy (headLine + m, headLine + m + HeadFirRun::firHistory, headLine);
    ew += ewL;
    ew += ewR;
    keep (ch, &Channel::zLd, zLd);
    keep (ch, &Channel::zHiss, zHiss);
    keep (ch, &Channel::zTilt, zTilt);
    for (int s = 0; s < 6; ++s)
    {
        a.bq[s] = bq[s][0];
        b.bq[s] = bq[s][1];
    }
}

double Engine::readTracks (Pair* v, int m, const Ramp& r) noexcept
{
    Channel& a = ch[0];
    Channel& b = ch[1];
    const double fs = sampleRate;
    float* lines[2] = { a.line.data(), b.line.data() };
    const int mask = tr.mask;
    const int size = tr.size;
    const double dmax = tr.dmax;
    const double oA = tr.oA;
    // How far behind the write position the echo is read: the print spacing in quarter-samples
    // plus the transport's dbase. A spacing of 0.5 s at 48 kHz is 96000 quarter-samples before
    // dbase is added.
    const int nP = (int) std::lround (ms.print * 4.0 * fs) + (int) tr.dbase;
    const bool printing = r.pt > 0.0;

    // The tape written and read back where the transport puts each head, a sample's four
    // quarter-samples at a time.
    for (int i = 0; i < m; ++i)
    {
        const Transport::ReadLine readL = tr.readLine (tr.DL, i), readR = tr.readLine (tr.DR, i);
        fromAt[i] = Pair { readL.from, readR.from };
        driftAt[i] = Pair { readL.drift, readR.drift };
    }
    const HeadReads h { { lines[0], lines[1] }, mask, size, since, wpos, dmax, tape4, moAt, fromAt, driftAt };
    const Pair loudest = readHeads (h, v, m);

    // A jump's cross-fade from the old place, the speed, print-through.
    unsigned wp = wpos;
    int sn = since;
    for (int i = 0; i < m; ++i)
    {
        const double xfI = tr.XF[i], spI = tr.SP[i];
        for (int ph = 0; ph < 4; ++ph)
        {
            const int k = 4 * i + ph;
            const int w = (int) ((wp + (unsigned) ph) & (unsigned) mask);
            Pair z = v[k];
            if (xfI < 1.0)
            {
                Pair d = fromAt[i] + (ph + 1) * driftAt[i];
                for (int c = 0; c < 2; ++c)
                {
                    const double dc = d[c] < 1.0 ? 1.0 : (d[c] > dmax ? dmax : d[c]);
                    const double d2 = std::min (dc + oA, dmax);
                    const double late = d2 + 4.0 < sn ? readAt (lines[c], mask, w, d2, sn) : 0.0;
                    // xfI is the share of the new place: at 0.25 the output is a quarter new and
                    // three quarters old. The old place lies oA further back, held within dmax,
                    // and counts as silence where the tape is still blank.
                    z[c] = z[c] * xfI + late * (1.0 - xfI);
                }
            }
            z *= spI; // the head's voltage follows the speed of the tape
            if (sn < size)
                ++sn;
            if (printing)
            {
                Channel* tracks[2] = { &a, &b };
                for (int c = 0; c < 2; ++c)
                {
                    Channel& t = *tracks[c];
                    // On blank tape the filters are fed zeros and keep running, so an echo rings
                    // out instead of stopping dead.
                    const double old = nP + 1 < sn ? lines[c][(w - nP) & mask] : 0.0;
                    t.P1 += pA * (old - t.P1);
                    t.P2 += pB * (t.P1 - t.P2);
                    z[c] += r.pt * (t.P1 - t.P2);
                }
            }
            v[k] = z;
        }
        wp += 4;
    }
    return std::max (loudest[0], loudest[1]);
}

void Engine::crossAndHum (double* L, double* R, int m, double xt0, double hm0) noexcept
{
    const bool cross = xt0 > 0.0 || xt > 0.0;
    const bool humOn = hm0 > 0.0 || hm > 0.0;
    const double inv = 1.0 / m;
    auto& ca = ch[0];
    auto& cb = ch[1];
    for (int i = 0; i < m; ++i)
    {
        // The oscillator turns even with the hum off, as it does in slept(), so its phase depends
        // only on the time gone by.
        tr.humV.turn (tr.humR);
        const double t = (i + 1) * inv;
        if (cross)
        {
            const double x = xt0 + (xt - xt0) * t;
            // Both inputs are copied before either output is written; otherwise the right channel
            // would receive crosstalk that already contains itself.
            const double l = L[i], r = R[i];
            ca.xl += xa * (l - ca.xl);
            cb.xl += xa * (r - cb.xl);
            // The knob's figure at the bottom, 10 dB less at the top.
            L[i] = l + x * (0.3 * r + 0.7 * cb.xl);
            R[i] = r + x * (0.3 * l + 0.7 * ca.xl);
        }
        if (humOn)
        {
            const double h0 = hm0 + (hm - hm0) * t;
            const double s = tr.humV.s, c = tr.humV.c;
            // The double-angle and sum formulas give the second and third harmonics from the one
            // oscillator: s2 is sin (2x), and s * c2 + c * s2 is sin (3x).
            const double s2 = 2.0 * s * c, c2 = c * c - s * s;
            const double h = h0 * (s + 0.4 * s2 + 0.2 * (s * c2 + c * s2));
            L[i] += h;
            R[i] += h;
        }
    }
    tr.humV.renormalise();
    // With crosstalk off the low-passes are emptied, so turning it on later does not release old
    // signal.
    if (! cross)
        ca.xl = cb.xl = 0.0;
}

Engine::Switch Engine::switchMachine (int m) noexcept
{
    const double fs = sampleRate;

    // Speed, machine and standard change behind a fade: down in 5 ms, wait until what was on
    // its way through has left, set up, up in 5 ms.
    const int want = wantCode;
    // The fade moves by the sub-chunk's share of 5 ms: 24 samples at 48 kHz are a step of 0.1. The
    // wait in held counts only at fd == 0 and starts over if the wanted machine returns to the
    // present one, in which case the fade simply rises again.
    const double step = m / (0.005 * fs);
    Switch sw;
    sw.jump = ! primed;
    if (! primed)
    {
        // Priming takes the head knobs at once (before a set-up, so that it designs the head
        // for them and once only); a head already designed for them is kept.
        sw.headReady = headDesigned && vBump == q[bumpIndex] && vHigh == q[highIndex] && vBias == q[biasIndex];
        vBump = q[bumpIndex];
        vHigh = q[highIndex];
        vBias = q[biasIndex];
    }
    if (want != code)
    {
        if (fd == 0.0 && ! sw.jump)
            held += m;
        if (sw.jump || (fd == 0.0 && held >= appliedLatency + 32))
        {
            setup();
            sw.designed = true;
            sw.jump = true;
            held = 0;
        }
    }
    else
        held = 0;
    sw.fdOld = fd;
    fd = std::clamp (want != code ? fd - step : fd + step, 0.0, 1.0);

    return sw;
}

void Engine::land (const Targets& t, const Switch& sw) noexcept
{
    gi = t.gi;
    hs = t.hs;
    ba = t.ba;
    hz = t.hz;
    hm = t.hm;
    xt = t.xt;
    pt = t.pt;
    wv = t.wv;
    fv = t.fv;
    theta = t.theta;
    // Only an unprimed engine clears the magnetic state; a change of machine keeps it. The bias
    // goes in before clearTape(), the same order in which the small-signal gain is measured.
    if (! primed)
    {
        tr.sp = on (q[stopIndex]) ? 0.0 : 1.0;
        if (! sw.designed && ! sw.headReady)
            head.design (vBump, vHigh, vBias, Head::allParts, ms, *curve, sampleRate);
        headDesigned = true;
        for (auto& c : ch)
        {
            c.tape.A = t.ba;
            clearTape (c.tape, curve);
        }
    }
    primed = true;
}

// Levels follow with the 20 ms factor, while wow, flutter and width take the slower 150 ms one.
// The caller has already stored the old values as the ramp's starting points, so only the ends are
// filled in here.
void Engine::glideTargets (const Targets& t, double k20, double k150, Ramp& r) noexcept
{
    glide (gi, t.gi, k20, 1e-6);
    glide (hs, t.hs, k20, 1e-6);
    glide (ba, t.ba, k20, 1e-7);
    glide (hz, t.hz, k20, 1e-9);
    glide (hm, t.hm, k20, 1e-9);
    glide (xt, t.xt, k20, 1e-8);
    glide (pt, t.pt, k20, 1e-8);
    glide (wv, t.wv, k150, 1e-9);
    glide (fv, t.fv, k150, 1e-9);
    glide (theta, t.theta, k150, 1e-6);
    r.gi1 = gi;
    r.hs1 = hs;
    r.ba1 = ba;
    r.hz1 = hz;
    r.pt = pt;
}

void Engine::glideHead (double k20) noexcept
{
    int which = 0;
    const double b0 = vBump, h0 = vHigh, s0 = vBias;
    glide (vBump, q[bumpIndex], k20, 0.01);
    glide (vHigh, q[highIndex], k20, 0.01);
    glide (vBias, q[biasIndex], k20, 0.01);
    // Only the parts whose knob moved are designed again. The bias knob touches both the loss and
    // the tilt.
    if (vBump != b0)
        which |= Head::bumpPart;
    if (vHigh != h0)
        which |= Head::lossPart;
    if (vBias != s0)
        which |= Head::lossPart | Head::tiltPart;
    if (which != 0)
        head.design (vBump, vHigh, vBias, which, ms, *curve, sampleRate);
}

void Engine::subChunk (double* L, double* R, int m) noexcept
{
    const double fs = sampleRate;

    bool loud = false;
    for (int i = 0; i < m; ++i)
        if (std::abs (L[i]) > 1e-4 || std::abs (R[i]) > 1e-4)
            loud = true;
    countQuiet (loud, m);
    const bool recent = quiet < 2.0 * fs;

    glideFactors (m);

    const Switch sw = switchMachine (m);
    const Targets& t = targetsNow (recent);
    if (sw.jump)
        land (t, sw);

    // The starting points are taken after land(), so a jump begins and ends on the targets and its
    // ramps are flat, apart from the fade, whose old value switchMachine() handed over.
    Ramp r { gi, 0.0, hs, 0.0, ba, 0.0, sw.fdOld, fd, hz, 0.0, 0.0 };
    const double xt0 = xt, hm0 = hm;
    glideTargets (t, g20, g150, r);
    glideHead (g20);

    // At 44.1 and 48 kHz the tape runs at eight times the rate; at 88.2 kHz and above, four times
    // is used.
    const bool eight = fs < 70000.0;
    tr.place (appliedLatency, eight);
    moveTransport (m, sw.jump);

    if (eight)
        path<true> (L, R, m, r);
    else
        path<false> (L, R, m, r);
    advanceTape (m);

    crossAndHum (L, R, m, xt0, hm0);
}

void Engine::glideFactors (int m) noexcept
{
    if (m == gM)
        return;
    gM = m;
    // The share of the remaining distance covered in one sub-chunk. For 48 samples at 48 kHz that
    // is 1 - exp (-0.05), about 0.049. The factors are kept until the length changes.
    g20 = 1.0 - std::exp (-m / (0.02 * sampleRate));
    g150 = 1.0 - std::exp (-m / (0.15 * sampleRate));
}

const Engine::Targets& Engine::targetsNow (bool recent) noexcept
{
    if (! keptValid || keptReads != qReads || keptSetups != setups || keptRecent != recent)
    {
        kept = targetsFor (recent);
        keptReads = qReads;
        keptSetups = setups;
        keptRecent = recent;
        keptValid = true;
    }
    return kept;
}

// The values are in the order of the Targets members. A knob at or below its threshold gives
// exactly zero, which lets the stages be skipped and settled() succeed. The saturation shift
// raises the record level and lowers the hiss by the same number of decibels, and hiss and hum
// also stop after two seconds without loud input.
Engine::Targets Engine::targetsFor (bool recent) const noexcept
{
    const double ss = satShift (q[satIndex]);
    const bool noise = on (q[noiseIndex]) && recent;
    return { dbToGain (q[inputIndex]),
             ms.href / REF * dbToGain (ss),
             biasAmp (ms.acal, q[biasIndex]),
             noise && q[hissIndex] > -39.5 ? dbToGain (q[hissIndex] + ms.hiss - ss) / hissRms : 0.0,
             noise && q[humIndex] > -99.5 ? dbToGain (q[humIndex]) : 0.0,
             q[xtalkIndex] > -69.5 ? dbToGain (q[xtalkIndex]) : 0.0,
             q[printIndex] > -69.5 ? dbToGain (q[printIndex]) * ptNorm : 0.0,
             q[wowIndex] / 100.0 * ms.wow,
             q[flutterIndex] / 100.0 * ms.flut,
             q[widthIndex] / 100.0 * M_PI / 4.0 };
}

void Engine::countQuiet (bool loud, int m) noexcept
{
    // The cap leaves room to add another m without overflowing an int.
    quiet = loud ? 0 : std::min (quiet + m, 1 << 30);
}

void Engine::moveTransport (int m, bool jump) noexcept
{
    tr.wobble (m, wv, fv, theta, jump);
    if (jump)
        skip = true;
    tr.stopStart (m, on (q[stopIndex]), q[stoptimeIndex]);
    tr.drops (m, q[dropIndex]);
}

void Engine::advanceTape (int m) noexcept
{
    // The counter is unsigned and may wrap; readers mask it to the line's length.
    wpos += 4u * (unsigned) m;
    since = std::min (since + 4 * m, tr.size);
    tr.oA = tr.nextOA;
}

void Engine::run (double* left, double* right, int n)
{
    readParams (params);

    for (int o = 0; o < n; o += Transport::maxSub)
        subChunk (left + o, right + o, std::min (Transport::maxSub, n - o));

    double ein = 0.0;
    for (int i = 0; i < n; ++i)
        ein += dryL[i] * dryL[i] + dryR[i] * dryR[i];
    double g0, g1;
    // This has to follow the sub-chunks, because playback() sums the wet energy ew while they run.
    autoGain (n, ein, g0, g1);

    bool bad = false;
    for (int i = 0; i < n; ++i)
    {
        const double g = g0 + (g1 - g0) * (i + 1) / n;
        double l = left[i] * g, r = right[i] * g;
        // Written as a negated range test so that a NaN, which fails every comparison, is caught
        // along with huge values. The sample is silenced and the machine restarted after the
        // block.
        if (! (l >= -1e6 && l <= 1e6 && r >= -1e6 && r <= 1e6))
        {
            l = r = 0.0;
            bad = true;
        }
        left[i] = std::abs (l) < 1e-15 ? 0.0 : l;
        right[i] = std::abs (r) < 1e-15 ? 0.0 : r;
    }
    rn += n;

    const double sum = checksum();
    if (bad || ! (sum >= -1e12 && sum <= 1e12))
    {
        restartMachine();
    }

    snapshot (n);
    tapeStill = true;
    // The tape may rest at a magnetisation other than zero, so stillness means no change since the
    // previous block, together with an output within tiny.
    for (int c = 0; c < 2; ++c)
    {
        const Magnet& t = ch[c].tape;
        const Magnet& was = restAt[c];
        const auto still = [] (double a, double b) { return std::abs (a - b) <= tiny; };
        tapeStill = tapeStill && still (t.Mi, was.Mi) && still (t.M, was.M) && still (t.H, was.H) && still (t.e1, was.e1)
                    && still (t.e2, was.e2) && still (t.last, was.last) && std::abs (t.out) <= tiny;
        restAt[c] = t;
    }
}

void Engine::autoGain (int n, double ein, double& g0, double& g1) noexcept
{
    // INPUT is taken off again and what the tape squeezes is made up, slowly.
    const double fs = sampleRate;
    if (n != gN)
    {
        gN = n;
        gMs = 1.0 - std::exp (-n / (0.4 * fs));
        gDyn = 1.0 - std::exp (-n / (0.1 * fs));
    }
    // The averages hold unless the reels are at full speed; otherwise a stop would look like heavy
    // compression and raise the gain.
    if (tr.sp == 1.0)
    {
        const double a = gMs;
        msIn += a * (ein / (2.0 * n) - msIn);
        msWet += a * (ew / (2.0 * n) - msWet);
        if (std::abs (msIn) < 1e-20)
            msIn = 0.0;
        if (std::abs (msWet) < 1e-20)
            msWet = 0.0;
    }
    ew = 0.0;
    const double k = gDyn;
    if (msIn > 1e-9 && msWet > 1e-12)
    {
        // Compares the wet level with the input as driven. With gi = 2, a dry RMS of 0.1 and a wet
        // one of 0.2 give rr = 1, nothing squeezed, and a gain of 0.5 takes INPUT off. If the wet
        // RMS is only 0.1, rr = 2: sq reads about 6 dB, dyn heads for 2 and the gain for 1.
        const double rr = std::sqrt (msIn / msWet) * gi;
        sq = rr > 1.0 ? 20.0 * std::log10 (rr) : 0.0;
        dyn += (std::clamp (rr, 0.5, 16.0) - dyn) * k;
    }
    else
        sq = 0.0;
    const double want = on (q[autoIndex]) ? dyn / gi : 1.0;
    g0 = ag;
    g1 = g0 + (want - g0) * k;
    // The first block after priming takes its gain at once instead of gliding from the old one.
    if (! primed2)
    {
        g1 = want;
        primed2 = primed;
    }
    ag = g1;
}

bool Engine::settled()
{
    if (! primed || ! primed2 || fd != 1.0 || held != 0 || wantCode != code)
        return false;
    // Hiss and hum sound on their own.
    const Targets t = targetsFor (quiet < 2.0 * sampleRate);
    if (hz != 0.0 || hm != 0.0 || t.hz != 0.0 || t.hm != 0.0)
        return false;
    if (gi != t.gi || hs != t.hs || ba != t.ba || xt != t.xt || pt != t.pt || wv != t.wv || fv != t.fv || theta != t.theta
        || vBump != q[bumpIndex] || vHigh != q[highIndex] || vBias != q[biasIndex])
        return false;
    // The reels at their speed, no lag being let go (at a standstill the lag starts again from
    // now at every sub-chunk).
    if (tr.sp != (on (q[stopIndex]) ? 0.0 : 1.0) || tr.xf != 0.0 || tr.oA != 0.0 || tr.nextOA != 0.0
        || (tr.sp != 0.0 && tr.so != 0.0))
        return false;
    // Nothing above tiny anywhere on the tape, and a little more gone by, so whatever was read
    // from it has left the head and the oversamplers.
    return blankFor >= tr.size + 4 * 256 && atRest();
}

bool Engine::atRest() const noexcept
{
    if (! tapeStill)
        return false;
    const auto small = [] (double v) { return std::abs (v) <= tiny; };
    for (int c = 0; c < 2; ++c)
    {
        const Channel& k = ch[c];
        // (The hiss shelf holds where it stopped while the hiss is off.)
        for (double v : { k.zPe, k.zDe, k.P1, k.P2, k.zLu, k.zLd, k.xl, k.zTilt, k.h8 })
            if (! small (v))
                return false;
        for (double v : k.bq)
            if (! small (v))
                return false;
    }
    for (int i = 0; i < HeadFirRun::firHistory; ++i)
        if (! (small (headLine[i][0]) && small (headLine[i][1])))
            return false;
    return true;
}

void Engine::slept (int n)
{
    // What running the silence would have done, less everything that stands still.
    for (int o = 0; o < n; o += Transport::maxSub)
    {
        const int m = std::min (Transport::maxSub, n - o);
        countQuiet (false, m);
        moveTransport (m, false);
        advanceTape (m);
        for (int i = 0; i < m; ++i)
        {
            tr.humV.turn (tr.humR);
            for (auto& c : ch)
                c.vu += kvu * (0.0 - c.vu);
        }
        tr.humV.renormalise();
    }
    double g0, g1;
    autoGain (n, 0.0, g0, g1);
    rn += n;
    // Called for its side effect of setting tiny channel numbers to zero; the sum is not needed
    // here.
    checksum();
    snapshot (n);
}

double Engine::checksum() noexcept
{
    double sum = gi + hs + ba + hz + hm + xt + pt + wv + fv + theta + fd + ag + dyn + msIn + msWet + sq + ew;
    sum += tr.checksum();
    for (auto& c : ch)
        sum += c.checksum();
    return sum;
}

void Engine::restartMachine() noexcept
{
    reset();
    for (auto& c : ch)
    {
        // The bias is a glided value and not part of setTape()'s constants in this path, so it is
        // carried over the fresh Magnet. Clearing primed at the end makes the next sub-chunk land
        // on its targets.
        const double A = c.tape.A;
        c.tape = Magnet {};
        c.tape.A = A;
        c.clearPath();
        c.h8 = 0.0;
        setTape (c.tape, ms);
    }
    ag = dyn = 1.0;
    tr.restart (on (q[stopIndex]));
    primed = primed2 = false;
}

void Engine::snapshot (int n) noexcept
{
    sampleCount += n;
    if (sampleCount < 512)
        return;
    sampleCount = 0;

    Meter v;
    const double hrefNow = ms.href / std::max (tr.sp, 0.001);
    // The mean of a rectified sine is 2 / pi of its peak, so pi / 2 turns the average into the
    // peak: a sine peaking at hrefNow reads 0 dB. The 1e-6 puts the floor at -120 dB.
    v.vuL = (float) (20.0 * std::log10 (ch[0].vu * 1.5707963 / hrefNow + 1e-6));
    v.vuR = (float) (20.0 * std::log10 (ch[1].vu * 1.5707963 / hrefNow + 1e-6));
    v.pkT = (float) (20.0 * std::log10 (std::max (ch[0].peak, ch[1].peak) / hrefNow + 1e-6));
    ch[0].peak = ch[1].peak = 0.0;
    v.sq = (float) (sq > 0.0 ? sq : 0.0);
    v.ag = (float) (20.0 * std::log10 (std::max (ag, 1e-6)));
    if (skip)
    {
        // After a jump the read point's leap is not a pitch.
        v.wf = v.wfR = 0.0f;
        skip = false;
    }
    else
    {
        const double span = 4.0 * (rn > 0 ? rn : 1);
        // A growing delay means falling pitch, hence the minus sign. If slowL grows by 2 over 512
        // samples, that is 2 / 2048, or about -0.098 percent at full speed.
        v.wf = (float) (-(tr.slowL - repL) / span * 100.0 * tr.sp);
        v.wfR = (float) (-(tr.slowR - repR) / span * 100.0 * tr.sp);
    }
    repL = tr.slowL;
    repR = tr.slowR;
    rn = 0;
    v.sp = (float) tr.sp;
    v.pos = (float) tr.pos;
    v.drop = (float) (tr.drT > 0.0 ? 20.0 * std::log10 (std::max (tr.dgNow, 1e-6)) : 0.0);
    v.hiss = (float) (hz > 0.0 ? 20.0 * std::log10 (hz * hissRms) : -120.0);
    meter.publish (v);
}

void Engine::reportExtra (juce::DynamicObject* out)
{
    Meter v;
    if (! meter.take (v))
        return;
    out->setProperty ("vuL", (double) v.vuL);
    out->setProperty ("vuR", (double) v.vuR);
    out->setProperty ("pkT", (double) v.pkT);
    out->setProperty ("sq", (double) v.sq);
    out->setProperty ("ag", (double) v.ag);
    out->setProperty ("wf", (double) v.wf);
    out->setProperty ("wfR", (double) v.wfR);
    out->setProperty ("sp", (double) v.sp);
    out->setProperty ("pos", (double) v.pos);
    out->setProperty ("drop", (double) v.drop);
    out->setProperty ("hiss", (double) v.hiss);
}

} // namespace tape
