#include "GateEngine.h"

#include "dsp/OvBiquadSection.h"
#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace gate
{

namespace
{
constexpr double NL = 0.11512925464970229; // ln(10) / 20: decibels to natural-log units
constexpr double LN = 8.685889638065035;   // 20 / ln(10)
constexpr int lineSize = 8192;
constexpr int lineMask = lineSize - 1;

/** Half a 24 dB/octave Butterworth each: the key filters are two of these in a row. */
constexpr double qFirst = 0.5411961;
constexpr double qSecond = 1.306563;

using ov::section;

inline int roundToInt (double x) noexcept
{
    return (int) std::lround (x);
}

using ov::on;

/** KEY HIGH-PASS is in the key above 20.5 Hz. */
inline bool highPassWanted (double keyhp) noexcept
{
    return keyhp > 20.5;
}

/** KEY LOW-PASS is in the key below 19.9 kHz, and only where it is below 0.45 x the rate. */
inline bool lowPassWanted (double keylp, double fs) noexcept
{
    return keylp < 19900.0 && keylp < 0.45 * fs;
}

/** v as it is when it is a finite number, else fallback. */
inline void keepFinite (double& v, double fallback) noexcept
{
    if (! std::isfinite (v))
        v = fallback;
}

constexpr int watchedIndex[9] = { thresholdIndex, hystIndex, ratioIndex, kneeIndex, keyhpIndex,
                                  keylpIndex,     linkIndex, modeIndex,  extIndex };
} // namespace

Engine::Engine() : Processor (gate::paramCount, gate::mixIndex, gate::outIndex, gate::bypassIndex), layout (fullLayout()) {}

Engine::~Engine() = default;

void Engine::readParams (const float* raw) noexcept
{
    // The frame's values are read again only once they may have moved.
    readFresh (layout, raw, q.data(), qSerial);
}

int Engine::latencyFor (const float* p)
{
    const double look = layout[lookIndex].sanitise (p[lookIndex]);
    // Halves to even; the delay lines hold a chunk more than the longest look-ahead.
    const double samples = std::nearbyint (look / 1000.0 * sampleRate);
    return (int) std::clamp (samples, 0.0, (double) (lineSize - chunkSize));
}

void Engine::start()
{
    for (auto& c : ch)
    {
        c.dl.assign ((size_t) lineSize, 0.0f);
        c.env.restart (W + 1);
        c.red = 0.0;
        c.on = 0;
        c.hold = 0;
        c.g = 1.0;
        c.smooth1 = c.smooth2 = 1.0;
        c.smoothing = false;
    }
    rng = 40.0;
    hpF = 20.0;
    lpF = 20000.0;
    wp = wake = 0;
    fresh = true;
    hpValid = lpValid = false;
    lis = 0.0;
    hpAt = lpAt = hpMix = lpMix = 0.0;
    settleCount = 0;
    flips = 0;
    gMin = gMax = 1.0;
    keyPk = 0.0;
    usingExt = false;
    floorAt = -1.0;
    aS = 1.0 - std::exp (-1.0 / (sampleRate * 0.002));
}

void Engine::reset()
{
    for (auto& c : ch)
    {
        std::fill (c.dl.begin(), c.dl.end(), 0.0f);
        c.env.restart (W + 1);
        for (double* s : { c.h1, c.h2, c.l1, c.l2 })
            s[0] = s[1] = 0.0;
        c.red = 0.0;
        c.on = 0;
        c.hold = 0;
    }
    wp = wake = 0;
    fresh = true;
    keyQuiet = false;
}

void Engine::moveKeyFilters (double k20, double stepMix)
{
    const double fs = sampleRate;
    const double keyhp = q[keyhpIndex], keylp = q[keylpIndex];

    // A key filter is switched off by fading it out of the key, so nothing the detector or key
    // listen hears ever jumps.
    const bool hpWant = highPassWanted (keyhp);
    const bool lpWant = lowPassWanted (keylp, fs);
    hpMix0 = hpMix;
    lpMix0 = lpMix;
    hpMix = hpWant ? std::min (1.0, hpMix + stepMix) : std::max (0.0, hpMix - stepMix);
    lpMix = lpWant ? std::min (1.0, lpMix + stepMix) : std::max (0.0, lpMix - stepMix);
    hpOn = hpMix0 > 0.0 || hpMix > 0.0;
    lpOn = lpMix0 > 0.0 || lpMix > 0.0;

    // Geometric glides towards a moved frequency, only while the filter is wanted.
    const auto glideTo = [k20] (double from, double to, bool wasIn, double lo, double hi) {
        double f = wasIn ? from * std::pow (to / from, k20) : to;
        if (! (f >= lo && f <= hi) || std::abs (f - to) <= to * 0.001)
            f = to;
        return f;
    };
    if (hpWant)
        hpF = glideTo (hpF, keyhp, hpMix0 > 0.0, 20.0, 8000.0);
    if (lpWant)
        lpF = glideTo (lpF, keylp, lpMix0 > 0.0, 200.0, 20000.0);

    if (hpOn && (! hpValid || hpAt != hpF))
    {
        hpA = ov::biquad (ov::biquadHighPass, hpF, qFirst, fs);
        hpB = ov::biquad (ov::biquadHighPass, hpF, qSecond, fs);
        hpAt = hpF;
        hpValid = true;
    }
    if (lpOn && (! lpValid || lpAt != lpF))
    {
        lpA = ov::biquad (ov::biquadLowPass, lpF, qFirst, fs);
        lpB = ov::biquad (ov::biquadLowPass, lpF, qSecond, fs);
        lpAt = lpF;
        lpValid = true;
    }
    for (auto& c : ch)
    {
        if (! hpOn)
            c.h1[0] = c.h1[1] = c.h2[0] = c.h2[1] = 0.0;
        if (! lpOn)
            c.l1[0] = c.l1[1] = c.l2[0] = c.l2[1] = 0.0;
    }

    // While a key filter still moves, the gain smoother stays engaged.
    if ((hpOn && (hpF != keyhp || hpMix < 1.0)) || (lpOn && (lpF != keylp || lpMix < 1.0)))
        settleCount = roundToInt (fs * 0.25);
}

template <bool expander, bool duck, typename C>
inline double Engine::step (C& c, double d, const Decision& v, int& flipCount) noexcept
{
    double tg;
    if constexpr (expander)
    {
        const double lvl = LN * std::log (d + 1e-10);
        const double over = v.thr - lvl;
        const double k = std::max (v.knee, 0.01);
        double r;
        if (over <= -k / 2.0)
            r = 0.0;
        else if (over < k / 2.0)
            r = (v.ratio - 1.0) * (over + k / 2.0) * (over + k / 2.0) / (2.0 * k);
        else
            r = (v.ratio - 1.0) * over;
        r = std::min (r, v.rngNow);

        // Less reduction is taken at once; more waits for the hold to run out.
        if (r <= c.red)
        {
            c.red = r;
            c.hold = v.holdN;
        }
        else if (c.hold > 0)
            --c.hold;
        else
            c.red = r;
        tg = std::exp (-NL * c.red);
        const int isOn = c.red < v.openBelow ? 1 : 0;
        if (isOn != c.on)
        {
            c.on = isOn;
            ++flipCount;
        }
    }
    else
    {
        if (d >= v.thOpen)
        {
            if (! c.on)
            {
                c.on = 1;
                ++flipCount;
            }
            c.hold = v.holdN;
        }
        else if (c.on)
        {
            if (d >= v.thClose) // inside the hysteresis band
                c.hold = v.holdN;
            else if (c.hold <= 0)
            {
                c.on = 0;
                ++flipCount;
            }
            else
                --c.hold;
        }
        tg = ((c.on == 1) == duck) ? v.floorNow : 1.0;
    }

    double g = c.g;
    if constexpr (duck)
    {
        // Down in ATTACK, back in RELEASE.
        if (g > tg)
            g = std::max (tg, g - v.stepA);
        else if (g < tg)
            g = std::min (tg, g * v.kUp);
    }
    else
    {
        // Up in ATTACK as a straight line in amplitude, down in RELEASE as a straight line in dB.
        if (g < tg)
            g = std::min (tg, g + v.stepA);
        else if (g > tg)
            g = std::max (tg, g * v.kDown);
    }
    g = std::min (1.0, std::max (v.floorNow, g));
    c.g = g;
    return g;
}

void Engine::detect (Channel& c, const double* src, double* key, double* level, int n) noexcept
{
    const double nd = (double) n;
    const bool hp = hpOn, lp = lpOn;
    const double hm0 = hpMix0, hm1 = hpMix;
    const double lm0 = lpMix0, lm1 = lpMix;
    const int w = W;
    for (int i = 0; i < n; ++i)
    {
        double k = src[i];
        if (hp)
            k += (section (hpB, c.h2, section (hpA, c.h1, k)) - k) * (hm0 + (hm1 - hm0) * (double) (i + 1) / nd);
        if (lp)
            k += (section (lpB, c.l2, section (lpA, c.l1, k)) - k) * (lm0 + (lm1 - lm0) * (double) (i + 1) / nd);
        key[i] = k;
        level[i] = std::abs (k);
    }
    if (c.env.length() != w + 1)
        c.env.restart (w + 1);
    c.env.pushAll (level, level, n);
}

template <bool expander, bool duck>
void Engine::decide (int n, int settle0, bool gliding, double r0, double dr) noexcept
{
    // Everything the loop reads in locals: stores into the channels never make it read them again.
    Decision v = dec;
    int flipCount = flips;
    const double s = aS;
    const double linkAmount = link;
    double lo = gMin, hi = gMax, pk = keyPk;
    Channel* chans[2] = { &ch[0], &ch[1] };
    double* dets[2] = { envL, envR };
    double* gains[2] = { gainL, gainR };

    // Each channel's detector level with its share of the other's, the key's peak, and whether
    // every level of the chunk is on one side of the open line.
    double lowest = 1e300, highest = -1e300;
    for (int i = 0; i < n; ++i)
    {
        const double m = std::max (envL[i], envR[i]);
        pk = std::max (pk, m);
        envL[i] += linkAmount * (m - envL[i]);
        envR[i] += linkAmount * (m - envR[i]);
        lowest = std::min ({ lowest, envL[i], envR[i] });
        highest = std::max ({ highest, envL[i], envR[i] });
    }
    keyPk = pk;

    if constexpr (! expander)
    {
        // A gate or ducker at rest on one side of the line stays there for the whole chunk: only
        // the hold is renewed while open.
        const bool allOpen = lowest >= v.thOpen, allShut = highest < v.thOpen;
        if (! gliding && (allOpen || allShut))
        {
            const int state = allOpen ? 1 : 0;
            const double tg = ((state == 1) == duck) ? v.floorNow : 1.0;
            bool atRest = true;
            for (const Channel* c : chans)
                atRest = atRest && c->on == state && c->g == tg && c->smooth1 == tg && c->smooth2 == tg;
            if (atRest)
            {
                for (Channel* c : chans)
                {
                    if (allOpen)
                        c->hold = v.holdN;
                    c->smoothing = false;
                }
                std::fill (gainL, gainL + n, tg);
                std::fill (gainR, gainR + n, tg);
                gMin = std::min (lo, tg);
                gMax = std::max (hi, tg);
                return;
            }
        }
    }

    for (int i = 0; i < n; ++i)
    {
        if (gliding)
        {
            v.rngNow = r0 + dr * (i + 1);
            v.floorNow = std::exp (-NL * v.rngNow);
        }
        for (int c = 0; c < 2; ++c)
        {
            Channel& k = *chans[c];
            const double gc = step<expander, duck> (k, dets[c][i], v, flipCount);
            double applied = gc;
            if (settle0 > 0 || k.smoothing)
            {
                k.smooth1 += (gc - k.smooth1) * s;
                k.smooth2 += (k.smooth1 - k.smooth2) * s;
                k.smoothing = std::abs (k.smooth1 - gc) > 1e-7 || std::abs (k.smooth2 - gc) > 1e-7;
                applied = k.smooth2;
            }
            else
                k.smooth1 = k.smooth2 = gc;
            gains[c][i] = applied;
            lo = std::min (lo, applied);
            hi = std::max (hi, applied);
        }
    }
    dec.rngNow = v.rngNow;
    dec.floorNow = v.floorNow;
    flips = flipCount;
    gMin = lo;
    gMax = hi;
}

void Engine::cleanStart (int mode, double range, bool listenOn) noexcept
{
    // At rest for silence: shut for a gate or expander, open for a ducker, nothing gliding.
    fresh = false;
    rng = range;
    hpValid = lpValid = false;
    hpF = q[keyhpIndex];
    lpF = q[keylpIndex];
    lis = listenOn ? 1.0 : 0.0;
    hpMix = highPassWanted (q[keyhpIndex]) ? 1.0 : 0.0;
    lpMix = lowPassWanted (q[keylpIndex], sampleRate) ? 1.0 : 0.0;
    const double g0 = mode == 2 ? 1.0 : std::exp (-NL * range);
    for (auto& c : ch)
    {
        c.g = c.smooth1 = c.smooth2 = g0;
        c.smoothing = false;
        c.red = mode == 1 ? range : 0.0;
    }
    gMin = gMax = g0;
    settleCount = 0;
    for (int k = 0; k < 9; ++k)
        watched[k] = q[(size_t) watchedIndex[k]];
}

void Engine::watchParams() noexcept
{
    const int settleN = roundToInt (sampleRate * 0.25);
    for (int k = 0; k < 9; ++k)
    {
        const float v = q[(size_t) watchedIndex[k]];
        if (! (v == watched[k]))
        {
            watched[k] = v;
            settleCount = settleN;
        }
    }
}

Engine::RangeGlide Engine::glideRange (double range, double k20, int n) noexcept
{
    RangeGlide r;
    r.from = rng;
    r.to = r.from + (range - r.from) * k20;
    if (std::abs (range - r.to) < 0.002)
        r.to = range;
    rng = r.to;
    r.gliding = r.to != r.from;
    r.step = (r.to - r.from) / (double) n;
    if (r.to != floorAt)
    {
        floorAt = r.to;
        floorOf = std::exp (-NL * r.to);
    }
    dec.rngNow = r.to;
    dec.floorNow = floorOf;
    return r;
}

void Engine::setDecision (int mode, double r1) noexcept
{
    const double fs = sampleRate;
    W = std::clamp (roundToInt (fs * 0.005), 1, Channel::peakMost - 2);
    dec.mExp = mode == 1;
    dec.mDuck = mode == 2;
    dec.thr = q[thresholdIndex];
    dec.ratio = q[ratioIndex];
    dec.knee = q[kneeIndex];
    // q comes from the frame's values read at qSerial (0: read from elsewhere, kept for nothing).
    if (qSerial == 0 || thSerial != qSerial)
    {
        thSerial = qSerial;
        thOpenOf = std::exp (NL * dec.thr);
        thCloseOf = std::exp (NL * (dec.thr - q[hystIndex]));
    }
    dec.thOpen = thOpenOf;
    dec.thClose = thCloseOf;
    dec.openBelow = std::min (1.0, r1 / 2.0);
    // HOLD counts from the moment the level falls, so the detector's own 5 ms are part of it; the
    // look-ahead is added so that the delayed sound is not cut short.
    dec.holdN = std::max (0, roundToInt (q[holdIndex] / 1000.0 * fs) - W) + appliedLatency;
    dec.stepA = (1.0 - dec.floorNow) / std::max (1.0, q[attackIndex] / 1000.0 * fs);
    if (qSerial == 0 || downSerial != qSerial || ! (downR1 == r1))
    {
        downSerial = qSerial;
        downR1 = r1;
        kDownOf = std::exp (-NL * r1 / std::max (1.0, q[releaseIndex] / 1000.0 * fs));
    }
    dec.kDown = kDownOf;
    dec.kUp = 1.0 / dec.kDown;
}

void Engine::delaySound (double* left, double* right, int n) noexcept
{
    // The whole chunk goes in before any of it comes out: no read of this chunk reaches a sample
    // written after it in time.
    const int inFirst = std::min (n, lineSize - wp);
    const int from = (wp - appliedLatency) & lineMask;
    const int outFirst = std::min (n, lineSize - from);
    double* io[2] = { left, right };
    const double* gains[2] = { gainL, gainR };
    for (int c = 0; c < 2; ++c)
    {
        float* line = ch[c].dl.data();
        double* x = io[c];
        const double* g = gains[c];
        for (int i = 0; i < inFirst; ++i)
            line[wp + i] = (float) x[i];
        for (int i = inFirst; i < n; ++i)
            line[i - inFirst] = (float) x[i];
        for (int i = 0; i < outFirst; ++i)
            x[i] = (double) line[from + i] * g[i];
        for (int i = outFirst; i < n; ++i)
            x[i] = (double) line[i - outFirst] * g[i];
    }
    wp = (wp + n) & lineMask;
}

void Engine::keyListen (double* left, double* right, int n, double k20, bool listenOn) noexcept
{
    // What the detector hears replaces both the sound and the untouched signal, so MIX does not
    // blend it away; under Bypass the true input comes back.
    const double l0 = lis;
    double l1 = l0 + ((listenOn ? 1.0 : 0.0) - l0) * k20;
    if (l1 < 1e-4)
        l1 = 0.0;
    else if (l1 > 0.9999)
        l1 = 1.0;
    lis = l1;
    if (! (l0 > 0.0 || l1 > 0.0))
        return;
    const double nd = (double) n;
    const double keep = 1.0 - std::max (0.0, bypassNow());
    for (int i = 0; i < n; ++i)
    {
        const double t = l0 + (l1 - l0) * (double) (i + 1) / nd;
        left[i] += (keyL[i] - left[i]) * t;
        right[i] += (keyR[i] - right[i]) * t;
        dryL[i] += (keyL[i] - dryL[i]) * t * keep;
        dryR[i] += (keyR[i] - dryR[i]) * t * keep;
    }
}

int Engine::wakeFadeLength() const noexcept
{
    return std::max (1, roundToInt (sampleRate * 0.004));
}

void Engine::wakeFade (double* left, double* right, int n) noexcept
{
    // After a clean start the delay lines are empty and the sound comes back a look-ahead later,
    // when the frame's own latency fade is long over: fade it in here.
    const int lat = appliedLatency;
    const int fadeN = wakeFadeLength();
    if (wake >= lat + fadeN)
        return;
    for (int i = 0; i < n; ++i)
    {
        const double k = (double) (wake + i - lat + 1) / (double) fadeN;
        if (k >= 1.0)
            break;
        const double f = std::max (0.0, k);
        left[i] *= f;
        right[i] *= f;
        dryL[i] *= f;
        dryR[i] *= f;
    }
    // Counted only as far as it matters, so it never overflows.
    wake = std::min (wake + n, lat + fadeN);
}

void Engine::run (double* left, double* right, int n)
{
    // 1. The chunk's values.
    readParams (params);
    const int mode = (int) std::lround (q[modeIndex]); // held to 0..2 by readParams
    if (n != k20N || sampleRate != k20Rate)
    {
        k20N = n;
        k20Rate = sampleRate;
        k20Of = 1.0 - std::exp (-(double) n / (sampleRate * 0.02));
    }
    const double k20 = k20Of;
    const double range = q[rangeIndex];
    const bool listenOn = on (q[listenIndex]);

    // 2.-4. A clean start, watched values that keep the smoother engaged, the RANGE glide.
    if (fresh)
        cleanStart (mode, range, listenOn);
    watchParams();
    const RangeGlide r = glideRange (range, k20, n);

    // 5.-9. The key filters; the smoother's engagement as it stands for the whole chunk.
    moveKeyFilters (k20, (double) n / (sampleRate * 0.02));
    const int settle0 = settleCount;

    // 10.-12. The decision's values, the key, the detector, the gains, the delayed sound.
    setDecision (mode, r.to);
    usingExt = on (q[extIndex]) && hasSide;
    link = q[linkIndex] / 100.0;
    detect (ch[0], usingExt ? sideL : left, keyL, envL, n);
    detect (ch[1], usingExt ? sideR : right, keyR, envR, n);
    if (dec.mExp)
        decide<true, false> (n, settle0, r.gliding, r.from, r.step);
    else if (dec.mDuck)
        decide<false, true> (n, settle0, r.gliding, r.from, r.step);
    else
        decide<false, false> (n, settle0, r.gliding, r.from, r.step);
    keyQuiet = envL[n - 1] == 0.0 && envR[n - 1] == 0.0;
    delaySound (left, right, n);

    // 13. The chunk's end values.
    settleCount = std::max (0, settleCount - n);
    dec.rngNow = r.to;
    dec.floorNow = floorOf;

    // 14.-17. Key listen, the wake fade, repairs, the meter.
    keyListen (left, right, n, k20, listenOn);
    wakeFade (left, right, n);
    repair();
    publishMeter();
}

template <bool expander, bool duck>
bool Engine::restsOnSilence (const Channel& c) const noexcept
{
    Decided d { c.g, c.red, c.on, c.hold };
    int flipped = 0;
    step<expander, duck> (d, 0.0, dec, flipped);
    return flipped == 0 && d.g == c.g && d.red == c.red && d.on == c.on && d.hold == c.hold;
}

bool Engine::settled()
{
    // Silence changes nothing once the key holds nothing (its filters empty, its detector's window
    // all zeros), nothing glides or fades in, the smoother follows the gains exactly and a sample
    // of silence leaves each channel's decision where it is: a gate shut, a ducker open, an
    // expander at the reduction silence asks for with its hold full. The delay lines then hold
    // only the silence the frame has counted.
    if (fresh || settleCount != 0 || ! keyQuiet || rng != q[rangeIndex] || lis != (on (q[listenIndex]) ? 1.0 : 0.0)
        || wake < appliedLatency + wakeFadeLength())
        return false;
    for (const auto& c : ch)
    {
        for (const double* s : { c.h1, c.h2, c.l1, c.l2 })
            if (s[0] != 0.0 || s[1] != 0.0)
                return false;
        if (c.smoothing || c.smooth1 != c.g || c.smooth2 != c.g)
            return false;
        const bool still = dec.mExp ? restsOnSilence<true, false> (c)
                                    : dec.mDuck ? restsOnSilence<false, true> (c) : restsOnSilence<false, false> (c);
        if (! still)
            return false;
    }
    return true;
}

void Engine::slept (int n)
{
    // A chunk of silence at rest hands on the meter as it stands.
    juce::ignoreUnused (n);
    publishMeter();
}

void Engine::repair() noexcept
{
    for (auto& c : ch)
    {
        for (double* s : { c.h1, c.h2, c.l1, c.l2 })
            ov::flush (s);
        if (! (c.g > 0.0 && c.g <= 1.0))
            c.g = 1.0;
        if (! (c.red >= 0.0))
            c.red = 0.0;
        if (c.hold < 0)
            c.hold = 0;
        if (! std::isfinite (c.smooth1) || ! std::isfinite (c.smooth2))
        {
            c.smooth1 = c.smooth2 = c.g;
            c.smoothing = false;
        }
    }
    if (! std::isfinite (gMin) || ! std::isfinite (gMax))
        gMin = gMax = 1.0;
    keepFinite (keyPk, 0.0);
    keepFinite (rng, q[rangeIndex]);
    keepFinite (lis, 0.0);
    keepFinite (hpMix, 0.0);
    keepFinite (lpMix, 0.0);
    keepFinite (hpF, 20.0);
    keepFinite (lpF, 20000.0);
}

void Engine::publishMeter() noexcept
{
    Meter m;
    m.red = (float) (-LN * std::log (gMin));
    m.redMin = (float) (-LN * std::log (gMax));
    m.key = (float) keyPk;
    m.open = (ch[0].on || ch[1].on) ? 1.0f : 0.0f;
    m.flips = (float) flips;
    m.ext = usingExt ? 1.0f : 0.0f;

    // One try; when the report holds the lock the meters keep gathering into the next chunk.
    const bool published = meter.publishMerged (m,
                                                [] (Meter& now, const Meter& unread)
                                                {
                                                    // The deepest and the shallowest reduction since the last report.
                                                    now.red = std::max (now.red, unread.red);
                                                    now.redMin = std::min (now.redMin, unread.redMin);
                                                    now.key = std::max (now.key, unread.key);
                                                });
    if (! published)
        return;
    gMin = gMax = std::min (ch[0].g, ch[1].g);
    keyPk = 0.0;
}

void Engine::reportExtra (juce::DynamicObject* out)
{
    Meter m;
    if (! meter.take (m))
        return;
    out->setProperty ("red", (double) m.red);
    out->setProperty ("redMin", (double) m.redMin);
    out->setProperty ("key", (double) m.key);
    out->setProperty ("open", (int) m.open);
    out->setProperty ("flips", (int) m.flips);
    out->setProperty ("ext", (int) m.ext);
}

} // namespace gate
