/*
 * Saturates stereo audio chunk by chunk. run() reads the settings, moves the glided values one
 * step and carries the audio through low cut, curve voice (two during a change of flavour or
 * depth), DC blocker, tilt, high cut and level match, then publishes the meter. Members keep the
 * values reached at a chunk's end, where the next chunk starts; the samples between are
 * interpolated. start() must come first, as it sets the rate's constants and the latency.
 */
#include "SatEngine.h"

#include "SatCurves.h"
#include "SatLayout.h"
#include "dsp/OvBiquadSection.h"
#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sat
{

namespace
{
using Pair = ov::Pair;
constexpr double pi = 3.14159265358979323846;
constexpr double cutQ = 0.7071067811865476;

using ov::section;

inline ov::BiquadCoeffs lerp (const ov::BiquadCoeffs& a, const ov::BiquadCoeffs& b, double t)
{
    return { a.b0 + (b.b0 - a.b0) * t, a.b1 + (b.b1 - a.b1) * t, a.b2 + (b.b2 - a.b2) * t,
             a.a1 + (b.a1 - a.a1) * t, a.a2 + (b.a2 - a.a2) * t };
}

/** A cut's frequency glides in octaves and snaps when close. */
inline double glideOctaves (double old, double target, double a)
{
    if (old == target)
        return target; // what the glide gives: old × 1, and it snaps
    // An even step in pitch: from 100 towards 400 Hz, a = 0.5 gives 200. Both frequencies must be
    // above zero, which the callers ensure with a floor of 1 Hz.
    const double next = old * std::pow (target / old, a);
    return std::abs (target / next - 1.0) < 1e-5 ? target : next;
}

/** One cut filter for a chunk: whether it takes part, its blend ends and its coefficients. */
struct Cut
{
    bool part = false, moving = false, full = false;
    double blend0 = 0.0, blend1 = 0.0;
    ov::BiquadCoeffs from, to;

    double run (double x, double* z, double t) const
    {
        const double f = section (moving ? lerp (from, to, t) : to, z, x);
        return full ? f : x + (blend0 + (blend1 - blend0) * t) * (f - x);
    }

    /** run() for both channels at once, the memories of each lane in z0 and z1. */
    Pair run (Pair x, Pair& z0, Pair& z1, double t) const
    {
        const ov::BiquadCoeffs c = moving ? lerp (from, to, t) : to;
        const Pair f = section (c, z0, z1, x);
        return full ? f : x + (blend0 + (blend1 - blend0) * t) * (f - x);
    }
};

inline Cut planCut (int type, double oldFreq, double newFreq, double blend0, double blend1, double rate)
{
    Cut c;
    c.blend0 = blend0;
    c.blend1 = blend1;
    // Either end counts, so a cut fading from 0.05 to 0 still runs for that last chunk.
    c.part = blend0 > 0.0 || blend1 > 0.0;
    c.moving = newFreq != oldFreq;
    c.full = blend0 == 1.0 && blend1 == 1.0;
    if (c.part)
    {
        c.to = ov::biquad (type, newFreq, cutQ, rate);
        c.from = c.moving ? ov::biquad (type, oldFreq, cutQ, rate) : c.to;
    }
    return c;
}
} // namespace

Engine::Engine() : ov::fx::Processor (sat::paramCount, sat::mixIndex, sat::outIndex, sat::bypassIndex), layout (fullLayout()) {}

Engine::~Engine() = default;

void Engine::start()
{
    // Doublings the sample rate already brings: 48 kHz gives 0, 96 kHz 1, 192 kHz 2.
    // readSettings() takes them off what the drive asks for.
    less = sampleRate < 70000.0 ? 0 : sampleRate < 140000.0 ? 1 : 2;
    // The delay of the deepest voice this rate can need, in whole samples: 4.75 becomes 5 at 48
    // kHz, 3.5 becomes 4 at 96 kHz. It goes into LAT, so the reported latency is the same for
    // every flavour.
    extra = (int) std::ceil (OWN[2 - less]);
    LAT = ov::Oversampler::latency + extra;
    // Both tables are made on first use, so asking for them here keeps that work out of run().
    diodeTable();
    tapeTable();

    k = 1.0;
    b = 0.0;
    tone = 0.0;
    lcFreq = 20.0;
    hcFreq = 20000.0;
    lcBlend = hcBlend = 0.0;
    fading = primed = false;
    wait = 0;
    fadePos = 0.0;
    autoGain = 1.0;
    msIn = msWet = heat = 0.0;
    meter = Meter {};
    unpublished = scopeSize;
    dcR = std::exp (-2.0 * pi * 5.0 / sampleRate);
    coreA = 1.0 - std::exp (-2.0 * pi * 140.0 / (4.0 * sampleRate));
    tiltA = 1.0 - std::exp (-2.0 * pi * 1000.0 / sampleRate);
    // A length of 0 matches no chunk with samples, so readSettings() works out its length factors
    // anew for the new rate.
    chunkN = 0;
    // NaN equals nothing, itself included, so each of these remembered inputs misses at its first
    // comparison.
    driveDb = toneAt = pointB = std::numeric_limits<double>::quiet_NaN();
    pointModel = -1;
    current = 0;
    for (auto& v : voices)
        v.tune (modelTape, 0, 0.0, extra, sampleRate);
}

// Clears the audio memories and the level measurement. The glided settings can stay as they are,
// because primed = false has prime() overwrite them before the next chunk uses them.
void Engine::reset()
{
    for (auto& v : voices)
        v.clear (b);
    for (int ch = 0; ch < 2; ++ch)
    {
        lcz[ch][0] = lcz[ch][1] = hcz[ch][0] = hcz[ch][1] = 0.0;
        tilt[ch] = dcIn[ch] = dcOut[ch] = 0.0;
    }
    msIn = msWet = 0.0;
    autoGain = 1.0;
    fading = primed = false;
}

Engine::TiltGains Engine::tiltGains (double t)
{
    if (! (t == toneAt))
    {
        toneAt = t;
        // 0.06 dB per unit of tone, in opposite directions: 50 gives -3 dB below the split and +3
        // dB above it.
        toneGains = { std::pow (10.0, -t * 0.06 / 20.0), std::pow (10.0, t * 0.06 / 20.0) };
    }
    return toneGains;
}

// Keeps the curve's value and slope for one flavour and point only; during a fade between two
// flavours they displace each other and are worked out again in every chunk.
Engine::Point Engine::pointOf (int model, double at)
{
    if (model == pointModel && at == pointB)
        return pointKept;
    const Point p { curve (model, at), slope (model, at) };
    pointModel = model;
    pointB = at;
    pointKept = p;
    return p;
}

int Engine::latencyFor (const float*)
{
    return LAT;
}

void Engine::tuneBoth (int voiceIndex, int flavour, int depth, double point)
{
    voices[voiceIndex].tune (flavour, depth, point, extra, sampleRate);
}

struct Engine::Cuts
{
    Cut low, high;
};

Engine::Settings Engine::readSettings (int n)
{
    if (qSerial != paramsSerial())
    {
        ov::sanitiseAll (layout, params, q.data(), false); // numbers as they come
        qSerial = paramsSerial();
    }
    Settings s;
    s.drive = q[driveIndex];
    s.bias = q[biasIndex];
    s.tone = q[toneIndex];
    s.lowcut = q[lowcutIndex];
    s.highcut = q[highcutIndex];
    s.flavour = ov::choiceOf (q[modelIndex], modelCount - 1);
    s.autoOn = q[autoIndex] > 0.5f;

    const double nd = (double) n;
    if (n != chunkN)
    {
        // Everything that depends only on the chunk's length (and the rate).
        chunkN = n;
        // With the length in the exponent, a glide's speed does not depend on how the audio is cut
        // up: two chunks of 32 go as far as one of 64.
        a20N = 1.0 - std::exp (-nd / (0.02 * sampleRate));
        aMatchN = 1.0 - std::exp (-nd / (0.4 * sampleRate));
        aGainN = 1.0 - std::exp (-nd / (0.1 * sampleRate));
        for (int i = 0; i < n; ++i)
            along[i] = (double) (i + 1) / nd;
    }
    // A cut near the outer end of its travel counts as off. settled() repeats both limits, so they
    // must change together.
    s.lcWanted = s.lowcut > 20.5;
    s.hcWanted = s.highcut < 19900.0;
    // Tube at 20 dB passes 16 but not 28 and asks for one doubling; at 96 kHz, where less is 1,
    // need falls to 0.
    const int steps = s.drive > STEPS[s.flavour][1] ? 2 : s.drive > STEPS[s.flavour][0] ? 1 : 0;
    s.need = std::max (0, steps - less);
    if (! (s.drive == driveDb))
    {
        driveDb = s.drive;
        driveGain = std::pow (10.0, s.drive / 20.0);
    }
    s.kTarget = driveGain;
    s.bTarget = s.bias / 100.0 * 0.8;
    return s;
}

// Jumps to the targets, so that the first chunk does not sweep in from older values. The current
// voice gets the wanted flavour and depth too, which leaves fadeStep() no difference to fade over.
void Engine::prime (const Settings& s)
{
    primed = true;
    fading = false;
    k = s.kTarget;
    b = s.bTarget;
    tone = s.tone;
    lcFreq = std::max (s.lowcut, 1.0);
    hcFreq = std::max (s.highcut, 1.0);
    lcBlend = s.lcWanted ? 1.0 : 0.0;
    hcBlend = s.hcWanted ? 1.0 : 0.0;
    tuneBoth (current, s.flavour, s.need, b);
}

Engine::Fade Engine::fadeStep (const Settings& s, int other, int n)
{
    // A change that arrives during a fade is held back; once the voices have swapped, this test
    // sees the difference and starts another fade.
    if (! fading && (voices[current].model != s.flavour || voices[current].depth != s.need))
    {
        // The incoming voice fills its filters for a latency's worth before it is heard.
        fading = true;
        wait = LAT + 16;
        fadePos = 0.0;
        tuneBoth (other, s.flavour, s.need, b);
    }

    Fade f;
    if (fading)
    {
        if (wait >= 1)
            wait -= n;
        else
        {
            f.w0 = fadePos;
            // A linear fade of 10 ms: 48 samples at 48 kHz add 0.1. The min makes the end exactly
            // 1, which run() tests for.
            f.w1 = fadePos = std::min (1.0, f.w0 + (double) n / (0.01 * sampleRate));
        }
    }
    return f;
}

Engine::Ramps Engine::glide (const Settings& s)
{
    const double a20 = a20N;
    Ramps r;
    r.k0 = k;
    // k has no snap, which is why settled() grants it a tolerance while b and tone must match
    // exactly.
    r.k1 = r.k0 + (s.kTarget - r.k0) * a20;
    k = r.k1;

    r.b0 = b;
    double b1 = r.b0 + (s.bTarget - r.b0) * a20;
    // Snapping makes both ends of later chunks equal, so one pointOf() call per flavour is enough
    // and fillDrives() can take its short path.
    if (std::abs (s.bTarget - b1) < 1e-7)
        b1 = s.bTarget;
    r.b1 = b = b1;

    const double t0 = tone;
    double t1 = t0 + (s.tone - t0) * a20;
    if (std::abs (s.tone - t1) < 1e-4)
        t1 = s.tone;
    tone = t1;
    const TiltGains tg0 = tiltGains (t0), tg1 = tiltGains (t1);
    r.gl0 = tg0.low;
    r.gl1 = tg1.low;
    r.gh0 = tg0.high;
    r.gh1 = tg1.high;
    return r;
}

Engine::Cuts Engine::planCuts (const Settings& s, int n)
{
    const double a20 = a20N;
    const double ramp = (double) n / (0.02 * sampleRate);
    const double lcOld = lcFreq, hcOld = hcFreq;
    lcFreq = glideOctaves (lcOld, std::max (s.lowcut, 1.0), a20);
    hcFreq = glideOctaves (hcOld, std::max (s.highcut, 1.0), a20);
    const double lcB0 = lcBlend, hcB0 = hcBlend;
    // A linear fade over 20 ms. The clamp stops it at exactly 0 or 1, values that planCut() and
    // settled() compare for equality.
    lcBlend = std::clamp (lcB0 + (s.lcWanted ? ramp : -ramp), 0.0, 1.0);
    hcBlend = std::clamp (hcB0 + (s.hcWanted ? ramp : -ramp), 0.0, 1.0);
    return { planCut (ov::biquadHighPass, lcOld, lcFreq, lcB0, lcBlend, sampleRate),
             planCut (ov::biquadLowPass, hcOld, hcFreq, hcB0, hcBlend, sampleRate) };
}

void Engine::fillDrives (const Ramps& r, int other, int n)
{
    const double k0 = r.k0, k1 = r.k1, b0 = r.b0, b1 = r.b1;
    // Working-point corrections of the current and (while fading) the incoming flavour.
    const int mCur = voices[current].model;
    const Point pC0 = pointOf (mCur, b0);
    const Point pC1 = b1 == b0 ? pC0 : pointOf (mCur, b1);
    const double rbC0 = pC0.rb, sbC0 = pC0.sb, rbC1 = pC1.rb, sbC1 = pC1.sb;
    double rbN0 = 0.0, sbN0 = 1.0, rbN1 = 0.0, sbN1 = 1.0;
    if (fading)
    {
        const int mNew = voices[other].model;
        const Point pN0 = pointOf (mNew, b0);
        const Point pN1 = b1 == b0 ? pN0 : pointOf (mNew, b1);
        rbN0 = pN0.rb;
        sbN0 = pN0.sb;
        rbN1 = pN1.rb;
        sbN1 = pN1.sb;
    }

    // The drive values of every sample, the same for both channels.
    const auto driveAt = [&] (double t, Drive& d, Drive* next) {
        d.k = k0 + (k1 - k0) * t;
        d.b = b0 + (b1 - b0) * t;
        d.coreA = coreA;
        d.rb = rbC0 + (rbC1 - rbC0) * t;
        // Undoes the gain that drive and curve slope give a small signal: drive 4 at slope 0.5
        // gives 0.5.
        d.inv = 1.0 / (d.k * (sbC0 + (sbC1 - sbC0) * t));
        if (fading)
        {
            *next = d;
            next->rb = rbN0 + (rbN1 - rbN0) * t;
            next->inv = 1.0 / (d.k * (sbN0 + (sbN1 - sbN0) * t));
        }
    };
    const bool still = k1 == k0 && b1 == b0 && rbC1 == rbC0 && sbC1 == sbC0 && rbN1 == rbN0 && sbN1 == sbN0;
    if (still)
    {
        // Nothing moves: every sample's values are those at any point of the chunk.
        Drive d, next;
        driveAt (1.0, d, &next);
        std::fill (driveNow, driveNow + n, d);
        if (fading)
            std::fill (driveNext, driveNext + n, next);
    }
    else
        for (int i = 0; i < n; ++i)
            driveAt (along[i], driveNow[i], &driveNext[i]);
}

void Engine::finish (double* left, double* right, int n, const Fade& f, const Ramps& r, const Cuts& cuts)
{
    // Cross-fade, DC blocker, tilt and high cut with both channels side by side.
    const double w0 = f.w0, w1 = f.w1;
    const double gl0 = r.gl0, gl1 = r.gl1, gh0 = r.gh0, gh1 = r.gh1;
    const Cut& highCut = cuts.high;
    Pair dIn { dcIn[0], dcIn[1] }, dOut { dcOut[0], dcOut[1] }, tl { tilt[0], tilt[1] };
    Pair z0 { hcz[0][0], hcz[1][0] }, z1 { hcz[0][1], hcz[1][1] };
    for (int i = 0; i < n; ++i)
    {
        const double t = along[i];
        Pair y { yNow[0][i], yNow[1][i] };
        if (fading)
            y += (w0 + (w1 - w0) * t) * (Pair { yNext[0][i], yNext[1][i] } - y);

        // A steady input cancels against dIn, and what is left in dOut shrinks by dcR each sample.
        // Coming after the cross-fade, this also removes a difference in offset between the two
        // voices.
        const Pair dc = y - dIn + dcR * dOut;
        dIn = y;
        dOut = dc;
        y = dc;

        // tl is the part below the split and y - tl the rest, so two gains of 1 give y back.
        tl += tiltA * (y - tl);
        y = tl * (gl0 + (gl1 - gl0) * t) + (y - tl) * (gh0 + (gh1 - gh0) * t);

        if (highCut.part)
            y = highCut.run (y, z0, z1, t);

        left[i] = y[0];
        right[i] = y[1];
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        dcIn[ch] = dIn[ch];
        dcOut[ch] = dOut[ch];
        tilt[ch] = tl[ch];
        hcz[ch][0] = z0[ch];
        hcz[ch][1] = z1[ch];
    }
}

double Engine::settle (const Cuts& cuts, int other, const double* left, const double* right, int n)
{
    const Cut& lowCut = cuts.low;
    const Cut& highCut = cuts.high;
    const double* const io[2] = { left, right };
    double wetSum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < n; ++i)
            wetSum += io[ch][i] * io[ch][i];

        // A cut that is out has its memories cleared, so that its next fade-in starts from rest
        // and not from old audio.
        if (lowCut.part)
            ov::flush (lcz[ch]);
        else
            lcz[ch][0] = lcz[ch][1] = 0.0;
        if (highCut.part)
            ov::flush (hcz[ch]);
        else
            hcz[ch][0] = hcz[ch][1] = 0.0;
        ov::flushValue (tilt[ch]);
        ov::flushValue (dcIn[ch]);
        ov::flushValue (dcOut[ch]);
    }
    voices[current].scrub();
    voices[other].scrub();
    return wetSum;
}

void Engine::matchLevel (bool autoOn, double wetSum, double* left, double* right, int n)
{
    const double nd = (double) n;
    double drySum = 0.0;
    for (int i = 0; i < n; ++i)
        drySum += dryL[i] * dryL[i] + dryR[i] * dryR[i];
    const double a = aMatchN;
    // Running mean squares over about 0.4 s; the sums cover both channels, hence 2n. The wet one
    // is taken before the gain below, so the match does not react to its own result.
    msIn += a * (drySum / (2.0 * nd) - msIn);
    msWet += a * (wetSum / (2.0 * nd) - msWet);
    ov::flushValue (msIn);
    ov::flushValue (msWet);

    const bool measured = msIn > 1e-9 && msWet > 1e-9;
    // Input at 0.01 and wet at 0.04 give a gain of 0.5. With either at or below 1e-9 the ratio
    // would mean little or divide by zero, so the gain heads for 1.
    const double want = autoOn && measured ? std::clamp (std::sqrt (msIn / msWet), 0.05, 40.0) : 1.0;
    const double g0 = autoGain;
    const double g1 = g0 + (want - g0) * aGainN;
    autoGain = g1;
    for (int i = 0; i < n; ++i)
    {
        const double g = g0 + (g1 - g0) * (double) (i + 1) / nd;
        left[i] *= g;
        right[i] *= g;
    }

    // The decibels by which the input exceeds the wet signal: 0.04 against 0.01 gives about 6, and
    // a louder wet signal shows 0.
    heat = measured ? std::max (0.0, 10.0 * std::log10 (msIn / msWet)) : 0.0;
}

void Engine::publishScope (const double* left, int n)
{
    for (int i = 0; i < n; ++i)
    {
        meter.scopeIn[meter.scopePos] = (float) dryL[i];
        meter.scopeOut[meter.scopePos] = (float) left[i];
        meter.scopePos = (meter.scopePos + 1) & (scopeSize - 1);
    }
    meter.heat = (float) heat;
    meter.autoGain = (float) autoGain;

    // Only the scope points written since the last publication differ from the shared record's:
    // those alone are copied (all of them after a publication was dropped often enough).
    unpublished = std::min (scopeSize, unpublished + n);
    const bool published = snapshot.publishInPlace ([this] (Meter& shared) {
        shared.heat = meter.heat;
        shared.autoGain = meter.autoGain;
        shared.scopePos = meter.scopePos;
        // Starts at the oldest point not yet shared. With scopePos 3 and 5 unpublished that is -2,
        // which the mask turns into scopeSize - 2; this needs a power of two.
        for (int k = 0, at = (meter.scopePos - unpublished) & (scopeSize - 1); k < unpublished; ++k, at = (at + 1) & (scopeSize - 1))
        {
            shared.scopeIn[at] = meter.scopeIn[at];
            shared.scopeOut[at] = meter.scopeOut[at];
        }
    });
    if (published)
        unpublished = 0;
}

void Engine::run (double* left, double* right, int n)
{
    const Settings s = readSettings (n);
    if (! primed)
        prime (s);
    const int other = 1 - current;
    const Fade f = fadeStep (s, other, n);
    const Ramps r = glide (s);
    const Cuts cuts = planCuts (s, n);
    fillDrives (r, other, n);

    double* const io[2] = { left, right };
    if (cuts.low.part)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                io[ch][i] = cuts.low.run (io[ch][i], lcz[ch], along[i]);

    // Both channels through the oversampled curves at once.
    voices[current].run (left, right, yNow[0], yNow[1], driveNow, n);
    if (fading)
        voices[other].run (left, right, yNext[0], yNext[1], driveNext, n);

    finish (left, right, n, f, r, cuts);
    const double wetSum = settle (cuts, other, left, right, n);

    // At a weight of 1 the incoming voice is all that is heard, so the roles swap without a step.
    if (fading && f.w1 >= 1.0)
    {
        current = other;
        fading = false;
    }

    matchLevel (s.autoOn, wetSum, left, right, n);
    publishScope (left, n);
}

bool Engine::settled()
{
    // At rest on silence: every glide at its target, no flavour change under way, the level match
    // measuring nothing and back at unity, and nothing left in any filter or voice. The working
    // point must be the centre, where the curve's averaging rests at zero too. What is left is
    // below 1e-12, far under anything a later sound could show.
    constexpr double below = 1e-12;
    const double kTarget = driveGain;
    // Written as a negated "within the limit", the tolerance tests also count a NaN as not at
    // rest.
    if (! primed || fading || b != 0.0 || params[biasIndex] != 0.0f || tone != params[toneIndex]
        || ! (std::abs (k - kTarget) <= 1e-12 * kTarget) || ! (msIn < below && msWet < below)
        || ! (std::abs (autoGain - 1.0) < below))
        return false;
    const bool lcWanted = params[lowcutIndex] > 20.5, hcWanted = params[highcutIndex] < 19900.0;
    if (lcBlend != (lcWanted ? 1.0 : 0.0) || hcBlend != (hcWanted ? 1.0 : 0.0)
        || lcFreq != std::max ((double) params[lowcutIndex], 1.0) || hcFreq != std::max ((double) params[highcutIndex], 1.0))
        return false;
    for (int ch = 0; ch < 2; ++ch)
    {
        const double state[] = { lcz[ch][0], lcz[ch][1], hcz[ch][0], hcz[ch][1], tilt[ch], dcIn[ch], dcOut[ch] };
        for (double v : state)
            if (! (std::abs (v) < below))
                return false;
    }
    // The other voice needs no look: it is tuned again before a fade next uses it.
    return voices[current].faded (below);
}

void Engine::reportExtra (juce::DynamicObject* out)
{
    Meter m;
    if (! snapshot.take (m))
        return;
    out->setProperty ("heat", (double) m.heat);
    out->setProperty ("autoGain", (double) m.autoGain);
    out->setProperty ("scopePos", m.scopePos);
    out->setProperty ("scopeIn", ov::toVarArray (m.scopeIn, scopeSize));
    out->setProperty ("scopeOut", ov::toVarArray (m.scopeOut, scopeSize));
}

} // namespace sat
