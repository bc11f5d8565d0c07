/*
 * Sweeps a resonant stereo filter over the audio in place, a chunk at a time. run glides the
 * control values, moves the LFO clock, then takes the chunk in small blocks: the follower first,
 * then sweepBlock for phases, cutoffs and coefficients, then runCircuits for the oversampled
 * sound. slept carries the same clock, offsets and follower through silence without the filter,
 * and both paths close with endChunk, which sanitises the shared state and publishes the meter.
 * start has to come first, since it builds the cutoff table and the factors that depend on the
 * sample rate.
 */
#include "AfilterEngine.h"

#include "AfilterLfo.h"
#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace afilter
{

namespace
{
constexpr double ln2 = 0.6931471805599453;
// follow reads this many samples back in a ring of 64, so the value has to stay below 64.
constexpr int followerDelay = 41; ///< where the sound reaches the filter inside the oversampler
// Quarter-note beats per LFO cycle, in the order of the div choices, a bar counting as four beats.
// Choice 4 is 1 beat, so 120 bpm gives 120 / 60 / 1 = 2 Hz.
constexpr double divBeats[8] = { 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 1.0 / 3.0, 0.25 };

using ov::choiceOf;
using ov::on;

inline double finiteOrZero (double v) noexcept
{
    return std::isfinite (v) ? v : 0.0;
}
} // namespace

Engine::Engine() : Processor (afilter::paramCount, afilter::mixIndex, afilter::outIndex, afilter::bypassIndex), layout (fullLayout())
{
}

Engine::~Engine() = default;

int Engine::latencyFor (const float*)
{
    return circuitLatency;
}

double Engine::tailSeconds (const float* p)
{
    const auto at = [&] (int i) { return (double) layout[(size_t) i].sanitise (p[i]); };
    // Depth and amount both count as downward octaves whatever the sign of amount, so this is a
    // lower bound: 900 Hz with depth 2 and amount 0 gives 900 / 4 = 225 Hz.
    const double lowest = std::max (16.0, at (freqIndex) * std::pow (2.0, -at (depthIndex) - std::abs (at (amountIndex))));
    double Q = qOf (at (resIndex));
    if (choiceOf ((float) at (circuitIndex), 2) == 1)
    {
        // The ladder's resonant poles: radius K^(1/4) / sqrt 2 off the -1 of its one-pole stages.
        const double r = std::sqrt (std::sqrt (ladderK (at (resIndex)))) / std::sqrt (2.0);
        // The ladder's pole radius is turned into an equivalent Q: r = 0.9 gives 0.9 / 0.2 = 4.5.
        // The floor of 1e-3 keeps the tail finite when r reaches 1.
        Q = std::max (Q_MIN, r / (2.0 * std::max (1e-3, 1.0 - r)));
    }
    // Down by 60 dB.
    return (double) circuitLatency / sampleRate + std::log (1000.0) * Q / (3.14159265358979323846 * lowest);
}

void Engine::start()
{
    cur.fill (0.0);
    tgt.fill (0.0);
    // This and glideN = 0 force kAttack, kRelease and glideK to be worked out again, as all three
    // depend on the sample rate.
    targetsFresh = false;
    glideN = 0;
    // The table is spaced evenly in ln(frequency): unit 0 is 16 Hz and unit 4096 is top. Holding
    // top to 0.475 of the rate keeps the tangent's argument below pi / 2, where it would blow up.
    const double top = std::min (21000.0, 0.475 * sampleRate);
    gScale = 4096.0 / (std::log (top) - lnLow);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = std::tan (3.14159265358979323846 * std::exp (lnLow + (double) i / gScale) / sampleRate);
    snap = true;
    peak = env = envS = 0.0;
    phase = 0.0;
    cycle = 0;
    shapeInUse = 0;
    lo0 = lo1 = 0.0;
    clock = SongPhase {};
    std::fill (std::begin (ring), std::end (ring), 0.0);
    wp = 0;
    hardCurve();
    flags = Flags {};
    kPeak = std::exp (-100.0 / sampleRate);
    kSmooth = 1.0 - std::exp (-1000.0 / sampleRate);
    kOffset = std::exp (-1.0 / (sampleRate * 0.005));
}

void Engine::reset()
{
    circuit.reset();
    os.reset();
    std::fill (std::begin (ring), std::end (ring), 0.0);
    wp = 0;
    peak = env = envS = 0.0;
    lo0 = lo1 = 0.0;
    snap = true;
    calm = 0;
    lastInSilent = false;
    if (! std::isfinite (phase))
        phase = 0.0;
}

void Engine::readParams (const float* raw) noexcept
{
    // The frame's values are read again only once they may have moved.
    readFresh (layout, raw, q.data(), qSerial);
}

void Engine::setTargets() noexcept
{
    circuitTargets (tgt.data(), q[resIndex], q[driveIndex], choiceOf (q[circuitIndex], 2), choiceOf (q[typeIndex], 4),
                    choiceOf (q[slopeIndex], 1));
    // Gliding the logarithm makes the cutoff move by equal ratios rather than equal hertz. The
    // range starts at 20 Hz, so the logarithm is finite.
    tgt[LNF] = std::log ((double) q[freqIndex]);
    tgt[DEP] = q[depthIndex];
    tgt[AMT] = q[amountIndex];
    tgt[OFF] = q[phaseIndex] / 360.0;
    tgt[SENS] = std::pow (10.0, q[sensIndex] / 20.0);
}

bool Engine::glideOver (int n) noexcept
{
    if (n != glideN)
    {
        // One-pole approach with a 20 ms time constant, taken over the whole chunk: 64 samples at
        // 48 kHz give k = 1 - exp(-64 / 960), about 0.065.
        glideK = 1.0 - std::exp (-(double) n / (sampleRate * 0.02));
        glideN = n;
    }
    const double k = glideK;
    bool moving = false;
    for (size_t i = 0; i < cur.size(); ++i)
    {
        double e = cur[i] + (tgt[i] - cur[i]) * k;
        // Landing exactly on the target ends the glide; without it the steps would only shrink,
        // and the exact comparison in settled could stay false for long.
        if (std::abs (tgt[i] - e) < 1e-6)
            e = tgt[i];
        endV[i] = e;
        stepV[i] = (e - cur[i]) / n;
        moving = moving || stepV[i] != 0.0;
    }
    return moving;
}

void Engine::moveLfo (int n) noexcept
{
    const double fs = sampleRate;
    const double bpm = host.hasBpm && host.bpm > 0.0 && std::isfinite (host.bpm) ? host.bpm : (double) q[tempoIndex];
    const bool sync = on (q[syncIndex]);
    const double beats = sync ? divBeats[choiceOf (q[divIndex], 7)] : 0.0;
    rateNow = sync ? bpm / 60.0 / beats : (double) q[rateIndex];
    // An edge of 2 ms expressed in cycles, 0.004 at 2 Hz, and at most a quarter of a cycle.
    edge = std::min (0.25, std::max (0.0, rateNow * 0.002));
    // The song position is taken back by the delay of the sound inside the oversampler, so that
    // the sweep meets the beat it belongs to.
    const double ppq = host.ppq - (double) followerDelay / fs * bpm / 60.0;

    const bool wasLocked = clock.locked;
    const double before = phase;
    const uint32_t cycleBefore = cycle;
    const double p0 = clock.step (n, fs, host.playing, host.hasPosition, ppq, beats, bpm, rateNow);
    if (clock.locked)
    {
        // Rounding position minus phase gives the whole cycle even when the two differ slightly
        // near a wrap: 7.25 cycles at phase 0.25 give 7. The bound also turns away NaN and
        // infinity, which could not be converted to an integer.
        const double c = std::floor (ppq / beats - p0 + 0.5);
        cycle = std::abs (c) <= 1e15 ? (uint32_t) ((int64_t) c) & cycleMask : 0u;
    }

    const double off = cur[OFF];
    const auto valueAt = [this] (int shape, PhasePoint at) { return lfoValue (shape, at.ph, at.n, edge); };
    if (clock.locked && ! wasLocked && ! firstChunk)
    {
        // The jump is added to the offset, so the output continues where it was: moving from 0.8
        // to 0.3 adds 0.5, which then fades. This still uses the old shape; a change of shape is
        // handled next, at the new phase.
        lo0 += valueAt (shapeInUse, { before, cycleBefore }) - valueAt (shapeInUse, { p0, cycle });
        lo1 += valueAt (shapeInUse, shifted (before, cycleBefore, off)) - valueAt (shapeInUse, shifted (p0, cycle, off));
    }
    const int shape = choiceOf (q[shapeIndex], 6);
    if (shape != shapeInUse)
    {
        lo0 += valueAt (shapeInUse, { p0, cycle }) - valueAt (shape, { p0, cycle });
        const auto right = shifted (p0, cycle, off);
        lo1 += valueAt (shapeInUse, right) - valueAt (shape, right);
        shapeInUse = shape;
    }
    phase = p0;
}

inline double Engine::follow (double level, double sens) noexcept
{
    ring[wp] = level;
    const double src = ring[(wp - followerDelay) & 63] * sens;
    wp = (wp + 1) & 63;
    // Instant rise, then a decay with a 10 ms time constant. A NaN level fails the comparison and
    // so never becomes the peak.
    peak = src > peak ? src : peak * kPeak;
    env += (peak > env ? kAttack : kRelease) * (peak - env);
    envS += kSmooth * (env - envS);
    // Only the returned value is capped at 1; envS itself may run higher, so a loud passage takes
    // longer to release below the cap.
    return std::min (1.0, envS);
}

inline sweep::Reach Engine::reachOf (const double* v) const noexcept
{
    // Table units per octave, about 395 at 48 kHz, so depth and amount in octaves can be added
    // straight to the cutoff's table position.
    const double s = ln2 * gScale;
    return { (v[LNF] - lnLow) * gScale, s * v[AMT], s * v[DEP] };
}

inline Engine::Cutoff Engine::cutoffAt (const sweep::Reach& reach, double off, double ph, uint32_t n, double e, bool stereo) const noexcept
{
    Cutoff c;
    c.lv = lfoValue (shapeInUse, ph, n, edge) + lo0;
    if (stereo)
    {
        const auto r = shifted (ph, n, off);
        c.rv = lfoValue (shapeInUse, r.ph, r.n, edge) + lo1;
    }
    else
        c.rv = c.lv;
    c.uL = sweep::unitsOf (reach, c.lv, e);
    c.uR = stereo ? sweep::unitsOf (reach, c.rv, e) : c.uL;
    return c;
}

inline void Engine::decayOffsets() noexcept
{
    if (lo0 != 0.0 || lo1 != 0.0)
    {
        lo0 *= kOffset;
        lo1 *= kOffset;
        // The snap to zero ends the exponential fade, after which the multiplications are skipped.
        if (std::abs (lo0) < 1e-7)
            lo0 = 0.0;
        if (std::abs (lo1) < 1e-7)
            lo1 = 0.0;
    }
}

inline void Engine::moveOn (double& ph, uint32_t& n, double inc) noexcept
{
    decayOffsets();
    ph += inc;
    // One subtraction is enough only while inc stays below one cycle per sample.
    if (ph >= 1.0)
    {
        ph -= 1.0;
        n = (n + 1) & cycleMask;
    }
}

inline void Engine::keep (const Cutoff& c, double ph, uint32_t n) noexcept
{
    uL = c.uL;
    uR = c.uR;
    lfoL = c.lv;
    lfoR = c.rv;
    phase = ph;
    cycle = n;
}

bool Engine::stereoLfo() const noexcept
{
    // Both ends of the glide count, so the right channel keeps its own phase until the offset has
    // fully reached zero.
    return cur[OFF] > 0.0 || tgt[OFF] > 0.0;
}

void Engine::run (double* left, double* right, int n)
{
    readParams (params);
    if (! targetsFresh || ! ov::sameBits (q.data(), qSeen.data(), (int) q.size()))
    {
        // What follows from the parameters alone, worked out again only when one has moved.
        setTargets();
        kAttack = 1.0 - std::exp (-1000.0 / (sampleRate * q[attackIndex]));
        kRelease = 1.0 - std::exp (-1000.0 / (sampleRate * q[releaseIndex]));
        qSeen = q;
        targetsFresh = true;
    }
    firstChunk = snap;
    if (snap)
    {
        // With the values already on target nothing glides, and taking the shape here keeps
        // moveLfo from fading in from a shape that was not sounding.
        cur = tgt;
        shapeInUse = choiceOf (q[shapeIndex], 6);
        snap = false;
    }
    const bool moving = glideOver (n);

    // Values move in a straight line within a chunk, so a weight that is zero at both the current
    // value and the target is zero throughout. While XF crosses over, both filters run.
    const auto either = [this] (int i, auto test) { return test (cur[(size_t) i]) || test (tgt[(size_t) i]); };
    flags.svf = either (XF, [] (double v) { return v < 1.0; });
    flags.ladder = either (XF, [] (double v) { return v > 0.0; });
    flags.second = either (W24, [] (double v) { return v > 0.0; });
    flags.nonlinear = either (KIN, [] (double v) { return v > 0.0; }) || either (BT, [] (double v) { return v > 0.0; });
    flags.lowOnly = ! either (MH, [] (double v) { return v != 0.0; }) && ! either (MB, [] (double v) { return v != 0.0; })
                    && ! either (ML, [] (double v) { return v != 1.0; });
    const bool stereo = stereoLfo();
    circuit.clearIdle (flags, cur[K_]);

    moveLfo (n);
    keyed = on (q[keyIndex]) && hasSide;
    const double* heardL = keyed ? sideL : left;
    const double* heardR = keyed ? sideR : right;

    // Whether the memories were found empty at the start of this chunk of silence (asked only
    // after a silent chunk, so sound costs one look at its first sample).
    const bool silentIn = ov::silentBlock (left, n) && ov::silentBlock (right, n);
    const bool restAtStart = lastInSilent && silentIn && circuit.atRest();

    double ph = phase;
    uint32_t n0 = cycle;
    const sweep::Reach still = reachOf (cur.data());
    // DRIVE's gains, which hold over the chunk unless the values glide.
    DrivePair drive;
    drive.prepareGains (cur.data());
    int last = -1;
    for (int from = 0; from < n; from += block)
    {
        // A block in passes, so that neighbouring samples overlap: the gliding values; the
        // follower; the LFO and each sample's cutoffs and coefficients; then the drives that
        // follow from them.
        const int m = std::min (block, n - from);
        if (moving)
            for (int at = 0; at < m; ++at)
                for (size_t j = 0; j < cur.size(); ++j)
                {
                    cur[j] += stepV[j];
                    values[at][j] = cur[j];
                }
        for (int at = 0; at < m; ++at)
        {
            const int i = from + at;
            // The follower has to read its block before runCircuits, which overwrites left and
            // right in place, and they are what it hears without a side input.
            heard[at] = follow (std::max (std::abs (heardL[i]), std::abs (heardR[i])), moving ? values[at][SENS] : cur[SENS]);
        }
        sweepBlock (m, ph, n0, moving, stereo, still);
        for (int at = 0; at < m; ++at)
        {
            const double* v = moving ? values[at] : cur.data();
            DrivePair& d = drives[at];
            // The drive keeps a pointer into values, so runCircuits has to use it before the next
            // block refills that array.
            d.prepareCutoff (lane[0].coef[at], lane[1].coef[at], v, flags);
            if (moving)
                d.prepareGains (v);
            else
            {
                d.soft = drive.soft;
                d.hard = drive.hard;
            }
        }
        last = m - 1;
        runCircuits (left, right, from, m);
    }
    // Replaces the sum of many small steps by the exact end value, so rounding cannot leave cur
    // beside its target.
    if (moving)
        cur = endV;
    Cutoff c {};
    if (last >= 0)
        c = { lane[0].lfo[last], lane[1].lfo[last], lane[0].units[last], lane[1].units[last] };
    keep (c, ph, n0);
    // Any chunk with sound, or with memories not yet empty at its start, sets the count back to
    // zero; the cap keeps it from overflowing in long silence.
    calm = restAtStart && silentIn ? std::min (calm + n, 1 << 20) : 0;
    lastInSilent = silentIn;
    endChunk();
    circuit.repair (cur[K_]);
}

void Engine::sweepBlock (int m, double& ph, uint32_t& n0, bool moving, bool stereo, const sweep::Reach& still) noexcept
{
    // The clock one sample at a time, and the offsets with it, each sample's taken before it
    // moves on.
    Sweep& l = lane[0];
    Sweep& r = lane[1];
    const double inc = clock.increment;
    for (int at = 0; at < m; ++at)
    {
        l.ph[at] = ph;
        l.n[at] = n0;
        l.off[at] = lo0;
        r.off[at] = lo1;
        moveOn (ph, n0, inc);
    }
    if (stereo)
        for (int at = 0; at < m; ++at)
        {
            const auto p = shifted (l.ph[at], l.n[at], moving ? values[at][OFF] : cur[OFF]);
            r.ph[at] = p.ph;
            r.n[at] = p.n;
        }
    // The LFO's values and the cutoffs, channel by channel; the right one is the left one's while
    // it has no phase of its own.
    const int channels = stereo ? 2 : 1;
    for (int k = 0; k < channels; ++k)
    {
        Sweep& s = lane[k];
        sweep::lfoValues (shapeInUse, s.ph, s.n, edge, s.lfo, m);
        for (int at = 0; at < m; ++at)
            s.lfo[at] += s.off[at];
        if (moving)
            for (int at = 0; at < m; ++at)
            {
                // While values glide, still is out of date after the first sample, so the factors
                // are taken again for each one.
                s.units[at] = sweep::unitsOf (reachOf (values[at]), s.lfo[at], heard[at]);
                s.coef[at] = sweep::coefficientAt (table.data(), s.units[at]);
            }
        else
            sweep::cutoffs (still, table.data(), s.lfo, heard, s.units, s.coef, m);
    }
    if (! stereo)
    {
        std::copy (l.lfo, l.lfo + m, r.lfo);
        std::copy (l.units, l.units + m, r.units);
        std::copy (l.coef, l.coef + m, r.coef);
    }
}

void Engine::runCircuits (double* left, double* right, int from, int m) noexcept
{
    ov::Pair in[block] {};
    for (int i = 0; i < m; ++i)
        in[i] = ov::Pair { left[from + i], right[from + i] };
    ov::Pair* u = os.up (in, m);
    circuit.run (u, 4 * m, drives, flags);
    ov::Pair out[block];
    // os.down is given no count, so it has to follow the os.up of the same block.
    os.down (out);
    for (int i = 0; i < m; ++i)
    {
        left[from + i] = out[i][0];
        right[from + i] = out[i][1];
    }
}

bool Engine::settled()
{
    // Past the chunk that found the memories empty, the oversampler's rings on both sides of the
    // filter hold nothing but silence too.
    return calm > circuitLatency + chunkSize && ! snap && cur == tgt;
}

void Engine::slept (int n)
{
    // What run does to the modulation on silence, without the filter: the clock and the cycle,
    // the offsets' decay, the follower (nothing to do once it is empty: its ring holds silence
    // by now), and the last sample's values for the report.
    firstChunk = false;
    moveLfo (n);
    double e = 0.0;
    if (peak != 0.0 || env != 0.0 || envS != 0.0)
        for (int i = 0; i < n; ++i)
            e = follow (0.0, cur[SENS]);
    else
        wp = (wp + n) & 63;
    double ph = phase;
    uint32_t n0 = cycle;
    const double inc = clock.increment;
    // Stops one sample short so that the cutoff kept is that of the last sample; the final moveOn
    // then leaves the phase at the next chunk's start.
    for (int i = 0; i < n - 1; ++i)
        moveOn (ph, n0, inc);
    const Cutoff c = cutoffAt (reachOf (cur.data()), cur[OFF], ph, n0, e, stereoLfo());
    moveOn (ph, n0, inc);
    keep (c, ph, n0);
    endChunk();
}

void Engine::endChunk() noexcept
{
    peak = ov::flushed (peak);
    env = ov::flushed (env);
    envS = ov::flushed (envS);
    // Written as a negation so that NaN, which fails both comparisons, also lands on 0.
    if (! (phase >= 0.0 && phase < 1.0))
        phase = 0.0;
    lo0 = finiteOrZero (lo0);
    lo1 = finiteOrZero (lo1);
    for (size_t i = 0; i < cur.size(); ++i)
        if (! std::isfinite (cur[i]))
        {
            cur[i] = tgt[i];
            snap = true;
        }
    clock.phase = phase;

    Meter m;
    m.uL = uL;
    m.uR = uR;
    m.scale = gScale;
    m.env = (float) std::min (1.0, envS);
    m.lfoPh = (float) phase;
    m.lfoN = (int) cycle;
    m.lfoL = (float) lfoL;
    m.lfoR = (float) lfoR;
    m.keyed = keyed ? 1 : 0;
    m.rate = (float) rateNow;
    const double xf = cur[XF], bt = cur[BT];
    // Follows the circuit choices, 0 Clean, 1 Ladder, 2 Bite, with -1 during a crossfade: XF = 0.4
    // reports -1.
    m.circ = xf >= 1.0 ? 1 : (xf > 0.0 ? -1 : (bt >= 1.0 ? 2 : (bt > 0.0 ? -1 : 0)));
    meter.publish (m);
}

void Engine::reportExtra (juce::DynamicObject* out)
{
    Meter m;
    if (! meter.take (m))
        return;
    // Undoes the table's spacing: 0 units give 16 Hz. The scale travels with the units, so the two
    // match even if start has since changed gScale.
    out->setProperty ("cutL", (float) std::exp (lnLow + m.uL / m.scale));
    out->setProperty ("cutR", (float) std::exp (lnLow + m.uR / m.scale));
    out->setProperty ("env", m.env);
    out->setProperty ("lfoPh", m.lfoPh);
    out->setProperty ("lfoN", m.lfoN);
    out->setProperty ("lfoL", m.lfoL);
    out->setProperty ("lfoR", m.lfoR);
    out->setProperty ("keyed", m.keyed);
    out->setProperty ("rate", m.rate);
    out->setProperty ("circ", m.circ);
}

} // namespace afilter
