/*
 * Runs the seven effects in series on blocks of up to 32 samples and hides the change of delay
 * when the Octave goes in or out of circuit. run reads the knobs into q, which settled and slept
 * reuse, sets the target rates and passes the sound through the effects. A change of delay spans
 * several calls: run fades out and publishes the new delay, reset meets it once the frame has
 * switched and sets a hold, and run fades in again when the hold is over. Both run and slept end
 * by publishing a snapshot, which reportExtra hands on.
 */
#include "FxboardEngine.h"

namespace fxboard
{

namespace
{
/** Note values of the synced rates: one cycle in quarter notes. */
constexpr double DIVS[10] = { 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };

/** The note value nearest the knob that the knob's own range holds (the knob's rate when free
    or when none fits). */
double rateOf (bool sync, double bpm, double hz, double lo, double hi) noexcept
{
    if (! sync)
        return hz;
    double best = hz, bestErr = 1e300;
    for (double quarters : DIVS)
    {
        // At 120 BPM four quarters give 0.5 Hz and two give 1 Hz. With the knob at 0.6 Hz the
        // first wins, being nearer as a ratio (0.18 against 0.51 in natural logs).
        const double f = bpm / 60.0 / quarters;
        // The 0.1 % margin keeps a note value on the edge of the range from being lost to
        // rounding, such as a sixth of a quarter at 120 BPM: 12 Hz, the vibrato's top rate.
        if (f < lo * 0.999 || f > hi * 1.001)
            continue;
        const double err = std::abs (std::log (f / hz));
        if (err < bestErr)
        {
            bestErr = err;
            best = f;
        }
    }
    return best;
}

// Compares exactly with zero: a negative zero counts as silence, a NaN or the faintest sound does
// not.
inline bool silent (const double* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (x[i] != 0.0)
            return false;
    return true;
}

// publish fills its snapshot by position, so these names must keep the order of its list.
const char* const reportKeys[Engine::reportCount] = { "act",  "chPh", "chSw", "flPh", "flL",  "flR",  "phPh", "phL",
                                                      "phR",  "trPh", "trL",  "trR",  "trU",  "vbPh", "vbCt", "vbMs",
                                                      "roHA", "roDA", "roHS", "roDS", "ocHz", "ocCl", "ocLv" };
} // namespace

Engine::Engine()
    : Processor (fxboard::paramCount, fxboard::mixIndex, fxboard::outIndex, fxboard::bypassIndex), layout (fullLayout())
{
}

Engine::~Engine() = default;

double Engine::tailSeconds (const float*)
{
    return 0.5;
}

void Engine::start()
{
    const double fs = sampleRate;
    // The share of its way a glide covers in 32 samples, with a time constant of 20 ms for kc and
    // 60 ms for ks: at 48 kHz kc is 1 - exp(-32 / 960), about 0.033. blockFor reuses these values
    // for full blocks.
    kFull = kc = 1.0 - std::exp (-32.0 / (fs * 0.02));
    ksFull = ks = 1.0 - std::exp (-32.0 / (fs * 0.06));
    fstep = 0.0;
    ocLat = (int) std::lround (fs * 0.02);
    latSeen = 0;
    latOut.store (0);
    latHold = 0;
    latGain = 1.0;
    latSet.store (false);
    latPending = false;
    // A sine-squared window over a phase of 0 to 1 in 1024 steps: 0 at both ends, 1 at entry 512.
    // The entry after 1024 is for the Octave's interpolation, which reads one beyond the entry it
    // lands on.
    for (int i = 0; i < 1026; ++i)
    {
        const double s = std::sin (pi * i / 1024.0);
        win[i] = (float) (s * s);
    }
    rtCh = 0.6;
    rtFl = 0.25;
    rtPh = 0.5;
    rtTr = 5.0;
    rtVb = 5.5;
    fxOc.start (fs, ocLat);
    fxPh.start();
    fxFl.start (fs);
    fxCh.start (fs);
    fxVb.start (fs);
    fxTr.start (fs);
    fxRo.start (fs);
}

void Engine::clearAll() noexcept
{
    fxOc.clear();
    eachEffect ([] (auto& fx) { fx.clear(); });
}

void Engine::reset()
{
    // With the delay unchanged this empties the board. After a change of delay the lines keep
    // their sound, because the Octave primes itself from the input it went on storing while out of
    // circuit.
    if (appliedLatency == latSeen)
    {
        clearAll();
        return;
    }
    latSeen = appliedLatency;
    if (latSeen > 0)
        fxOc.prime();
    if (latPending)
    {
        latPending = false;
        // How long the board stays shut after the switch: 4 ms, the new delay and 256 samples
        // more. At 48 kHz that is 192 + 960 + 256 = 1408 samples when the Octave comes in and 448
        // when it goes out.
        latHold = (int) std::ceil (sampleRate * 0.004) + appliedLatency + 256;
    }
}

int Engine::latencyFor (const float* p)
{
    // The first call after start publishes the delay at once, without a fade. Later calls ignore p
    // and return what run has published. p is sanitised here because q may not be filled yet.
    if (! latSet.load (std::memory_order_relaxed))
    {
        latOut.store (ov::on (layout[ocOnIndex].sanitise (p[ocOnIndex])) ? ocLat : 0, std::memory_order_relaxed);
        latGain = 1.0;
        latPending = false;
        latHold = 0;
        latSet.store (true, std::memory_order_relaxed);
    }
    return latOut.load (std::memory_order_relaxed);
}

void Engine::run (double* left, double* right, int n)
{
    ov::sanitiseAll (layout, params, q.data());
    const double fs = sampleRate;

    targetRates();

    // The board's own fade around a change of the Octave's delay.
    const int want = ov::on (q[ocOnIndex]) ? ocLat : 0;
    const int out = latOut.load (std::memory_order_relaxed);
    // A delay published and taken back before the frame switched to it leaves the frame where it
    // is: it will never switch (and call reset), so nothing is pending any more.
    if (latPending && out == appliedLatency)
        latPending = false;
    // The hold counts down once reset has met the new delay. It drops by whole calls and may end
    // below zero, hence the tests for more than zero.
    if (latHold > 0 && ! latPending)
        latHold -= n;
    const bool closing = want != out || latPending || latHold > 0;
    const bool ramp = closing || latGain < 1.0;
    if (ramp)
    {
        // A full fade takes 10 ms. The gain itself moves linearly, and the curve below flattens
        // both ends: a gain of 0.25 gives about 0.16.
        const double step = 1.0 / (fs * 0.01);
        for (int i = 0; i < n; ++i)
        {
            latGain = closing ? std::max (0.0, latGain - step) : std::min (1.0, latGain + step);
            latRamp[i] = latGain * latGain * (3.0 - 2.0 * latGain);
        }
    }

    const bool ocIn = octaveInCircuit();
    Block b;
    // Silence in: the lines look at what they take in, so that the board knows when they hold
    // nothing (sound costs one look at its first sample).
    b.quietIn = silent (left, n) && silent (right, n);
    for (int off = 0; off < n; off += 32)
    {
        const int m = std::min (32, n - off);
        blockFor (b, m);
        double* l = left + off;
        double* r = right + off;
        if (ocIn)
        {
            fxOc.run (b, win, l, r, dryL + off, dryR + off, accL, accR);
            std::copy (accL, accL + m, l);
            std::copy (accR, accR + m, r);
        }
        else
            fxOc.write (l, r, m);
        fxOc.wrote (m, ! ocIn && b.quietIn);
        // The fade is applied here, so that the jump in the Octave's delay does not enter the
        // later effects' lines at full level, and again at the output, where it also silences what
        // those effects still ring with.
        if (ramp)
            for (int i = 0; i < m; ++i)
            {
                l[i] *= latRamp[off + i];
                r[i] *= latRamp[off + i];
            }
        fxPh.run (b, rtPh, l, r);
        fxFl.run (b, rtFl, l, r);
        fxCh.run (b, rtCh, l, r);
        fxVb.run (b, rtVb, l, r);
        fxTr.run (b, rtTr, l, r);
        fxRo.run (b, l, r);
    }
    if (ramp)
        for (int i = 0; i < n; ++i)
        {
            left[i] *= latRamp[i];
            right[i] *= latRamp[i];
        }

    // The ramp stops at exactly 0, so an exact test works. The new delay goes out after a call
    // that has ended in silence, and latPending keeps the board shut until reset has met it.
    if (latGain == 0.0 && want != out)
    {
        latOut.store (want, std::memory_order_relaxed);
        latPending = true;
    }

    cleanAndCheck();
    publish();
}

void Engine::targetRates() noexcept
{
    // Without a finite tempo from the host the tempo knob counts. The limits passed below repeat
    // the rate ranges in fullLayout and must change with them.
    const bool hostTempo = host.hasBpm && std::isfinite (host.bpm);
    const double bpm = hostTempo ? std::clamp (host.bpm, 20.0, 999.0) : (double) q[tempoIndex];
    const bool sync = ov::on (q[syncIndex]);
    rtCh = rateOf (sync, bpm, q[chRateIndex], 0.05, 10.0);
    rtFl = rateOf (sync, bpm, q[flRateIndex], 0.02, 10.0);
    rtPh = rateOf (sync, bpm, q[phRateIndex], 0.02, 10.0);
    rtTr = rateOf (sync, bpm, q[trRateIndex], 0.1, 20.0);
    rtVb = rateOf (sync, bpm, q[vbRateIndex], 0.5, 12.0);
}

void Engine::blockFor (Block& b, int m) noexcept
{
    const double fs = sampleRate;
    // The last block of a call can be shorter than 32. Its coefficients follow its length, so that
    // two blocks of 16 glide as far as one of 32. fstep is linear and crosses 0 to 1 in 20 ms,
    // which is 30 full blocks at 48 kHz.
    kc = m == 32 ? kFull : 1.0 - std::exp (-m / (fs * 0.02));
    ks = m == 32 ? ksFull : 1.0 - std::exp (-m / (fs * 0.06));
    fstep = m / (fs * 0.02);
    b.fs = fs;
    b.q = q.data();
    b.m = m;
    b.kc = kc;
    b.ks = ks;
    b.fstep = fstep;
}

bool Engine::settled()
{
    // The Octave in circuit keeps its grains, decimation and pitch search moving on silence: the
    // board stays awake with it.
    if (latGain != 1.0 || latPending || latHold > 0 || appliedLatency != 0 || latOut.load (std::memory_order_relaxed) != 0
        || ov::on (q[ocOnIndex]) || ! fxOc.lineEmpty())
        return false;
    // The effects compare their glided values with the knobs in q, as the last run left them.
    Block b;
    blockFor (b, 32);
    bool resting = true;
    eachEffect ([&] (const auto& fx) { resting = resting && fx.resting (b); });
    return resting;
}

void Engine::slept (int n)
{
    targetRates();
    Block b;
    // Takes the same 32-sample steps as run, so that rates and phases move on as they would with
    // sound. The last flag spares the effects from working out delays that no sample will read.
    for (int off = 0; off < n; off += 32)
    {
        const int m = std::min (32, n - off);
        blockFor (b, m);
        const bool last = off + m >= n;
        fxOc.skip (m);
        fxPh.slept (b, rtPh, last);
        fxFl.slept (b, rtFl, last);
        fxCh.slept (b, rtCh, last);
        fxVb.slept (b, rtVb, last);
        fxTr.slept (b, rtTr, last);
        fxRo.slept (b, last);
    }
    publish();
}

void Engine::cleanAndCheck() noexcept
{
    double S = 0.0;
    if (appliedLatency >= 1)
        S += fxOc.clean();
    // Only an effect that is heard has state worth checking.
    eachEffect (
        [&S] (auto& fx)
        {
            if (fx.fade > 0.0)
                S += fx.clean();
        });
    // One runaway state shows in the sum. A NaN fails both comparisons, so the negated test
    // catches it along with infinities.
    if (! (S > -1e12 && S < 1e12))
    {
        fxRo.halt();
        clearAll();
    }
}

void Engine::publish() noexcept
{
    const double fs = sampleRate;
    const bool ocIn = octaveInCircuit();
    int act = ocIn ? 1 : 0;
    const double fades[6] = { fxPh.fade, fxFl.fade, fxCh.fade, fxVb.fade, fxTr.fade, fxRo.fade };
    // Bit 0 is the Octave and bits 1 to 6 follow the board's order: chorus and tremolo together
    // give 8 + 32 = 40. An effect still fading out counts as active.
    for (int k = 0; k < 6; ++k)
        if (fades[k] > 0.0)
            act |= 2 << k;
    const double vbMs = fxVb.A * 1000.0 / fs;
    // The cents of a pitch ratio of 1 + 2 pi * rate * seconds: 1 ms at 5.5 Hz gives about 59
    // cents.
    const double vbCt = fxVb.A > 0.0 ? 1200.0 * std::log2 (1.0 + twoPi * fxVb.rate * vbMs / 1000.0) : 0.0;
    // Out of circuit the Octave's three values are reported as zero, since its members may still
    // hold what it last found.
    const Snapshot s { (float) act,
                       (float) fxCh.ph,
                       (float) (fxCh.swing * 1000.0 / fs),
                       (float) fxFl.ph,
                       (float) (fxFl.d.l * 1000.0 / fs),
                       (float) (fxFl.d.r * 1000.0 / fs),
                       (float) fxPh.ph,
                       (float) fxPh.fcL,
                       (float) fxPh.fcR,
                       (float) fxTr.ph,
                       (float) fxTr.llo,
                       (float) fxTr.rlo,
                       (float) fxTr.us,
                       (float) fxVb.ph,
                       (float) vbCt,
                       (float) vbMs,
                       (float) fxRo.hA,
                       (float) fxRo.dA,
                       (float) fxRo.hS,
                       (float) fxRo.dS,
                       (float) (ocIn ? fxOc.hz : 0.0),
                       (float) (ocIn ? fxOc.clar : 0.0),
                       (float) (ocIn ? fxOc.lev : 0.0) };
    snapshot.publish (s);
}

void Engine::reportExtra (juce::DynamicObject* out)
{
    snapshot.take (reportCopy);
    // The activity bits go out as an integer, so that they can be tested singly; the loop
    // therefore starts at 1.
    out->setProperty (reportKeys[0], (int) reportCopy[0]);
    for (int k = 1; k < reportCount; ++k)
        out->setProperty (reportKeys[k], (double) reportCopy[(size_t) k]);
}

} // namespace fxboard
