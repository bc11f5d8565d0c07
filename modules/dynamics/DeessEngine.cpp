#include "DeessEngine.h"

#include "DeessLayout.h"
#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cmath>

namespace deess
{

namespace
{
/** A glide step that lands on the target once within eps of it. */
inline double glide (double current, double target, double k, double eps) noexcept
{
    const double next = current + (target - current) * k;
    return std::abs (target - next) < eps ? target : next;
}

/** A choice value rounded to the nearest entry; -1 for one that is not a number. */
inline int choiceOf (float v) noexcept
{
    return std::isfinite (v) ? (int) std::lround (std::clamp (v, -8.0f, 8.0f)) : -1;
}

/** Detector values that are not numbers, reach +-1e9 or lie within +-1e-20 become 0. */
inline void scrubLevel (double& v) noexcept
{
    const double a = std::abs (v);
    if (! (a < 1e9) || a < 1e-20)
        v = 0.0;
}

inline void raise (std::atomic<float>& meter, float v) noexcept
{
    float seen = meter.load (std::memory_order_relaxed);
    // Never overwrite a value the report has just taken away with one read before that.
    while (v > seen && ! meter.compare_exchange_weak (seen, v, std::memory_order_relaxed))
    {
    }
}

constexpr double dbPerNeper = 4.3429448190325175; // 10 / ln 10
} // namespace

Engine::Engine() : Processor (deess::paramCount, deess::mixIndex, deess::outIndex, deess::bypassIndex), layout (fullLayout())
{
}

Engine::~Engine() = default;

double Engine::param (int index) const noexcept
{
    return (double) layout[(size_t) index].sanitise (params[index]);
}

void Engine::start()
{
    // Room for the longest look-ahead (10 ms) and a few samples more.
    const int need = (int) std::ceil (0.01 * sampleRate) + 4;
    int size = 16;
    while (size < need)
        size *= 2;
    hmask = size - 1;
    for (auto& c : held)
    {
        c.hv.assign ((size_t) size, 0.0);
        c.hx.assign ((size_t) size, 0.0);
    }
    reset();

    init = designed = false;
    lf = w = 0.0;
    lfUsed = wUsed = -1.0;
    thr = range = sp = bl = lc = lb = 0.0;

    spectrum.start (sampleRate);
}

void Engine::reset()
{
    ch = Channels {};
    for (auto& c : held)
        c.hh = c.ht = 0;
    now = 0.0;
    redPk.store (0.0f);
    detPk.store (-120.0f);
    redL.store (0.0f);
    redR.store (0.0f);
}

int Engine::latencyFor (const float* p)
{
    const double look = (double) layout[(size_t) lookIndex].sanitise (p[lookIndex]);
    return (int) std::lround (look * sampleRate / 1000.0);
}

void Engine::set (const juce::String& key, const juce::var& value)
{
    if (key != "listen")
        return;
    const auto text = value.toString();
    listenMode.store (text == "cut" ? 1 : text == "band" ? 2 : 0);
}

double Engine::hold (Hold& c, double target, double W) noexcept
{
    // A queue of falling requests: the front is the largest of the last W + 1 samples.
    while (c.ht != c.hh && c.hv[(size_t) ((c.ht - 1) & hmask)] <= target)
        c.ht = (c.ht - 1) & hmask;
    c.hv[(size_t) c.ht] = target;
    c.hx[(size_t) c.ht] = now;
    c.ht = (c.ht + 1) & hmask;
    while (c.hx[(size_t) c.hh] < now - W)
        c.hh = (c.hh + 1) & hmask;
    return c.hv[(size_t) c.hh];
}

void Engine::run (double* L, double* R, int n)
{
    const double fs = sampleRate;
    const double kb = 1.0 - std::exp (-(double) n / (fs * 0.02));
    const int mode = choiceOf (params[modeIndex]);
    const double split = mode == 1 ? 1.0 : 0.0, bell = mode == 2 ? 1.0 : 0.0;
    const int listen = listenMode.load (std::memory_order_relaxed);
    const double cut = listen == 1 ? 1.0 : 0.0, bandOn = listen == 2 ? 1.0 : 0.0;

    const double freq = param (freqIndex), width = param (widthIndex);
    const double thrT = param (thrIndex), rangeT = param (rangeIndex);

    if (! init)
    {
        init = true;
        lf = std::log (freq);
        w = width;
        thr = thrT;
        range = rangeT;
        sp = split;
        bl = bell;
        lc = cut;
        lb = bandOn;
    }

    // The frequency glides geometrically.
    lf = glide (lf, std::log (freq), kb, 1e-4);
    w = glide (w, width, kb, 1e-4);

    bool moving = false;
    if (lf != lfUsed || w != wUsed || ! designed)
    {
        const Design fresh = Design::make (std::exp (lf), w, fs);
        lfUsed = lf;
        wUsed = w;
        if (designed)
        {
            prevDesign = design;
            moving = true;
        }
        else
            prevDesign = fresh;
        design = fresh;
        designed = true;
    }

    const double thr0 = thr, thr1 = glide (thr, thrT, kb, 0.001);
    const double rng0 = range, rng1 = glide (range, rangeT, kb, 0.001);
    const double sp0 = sp, sp1 = glide (sp, split, kb, 1e-4);
    const double bl0 = bl, bl1 = glide (bl, bell, kb, 1e-4);
    const double lc0 = lc, lc1 = glide (lc, cut, kb, 1e-4);
    const double lb0 = lb, lb1 = glide (lb, bandOn, kb, 1e-4);
    const double by0 = bypassNow(), by1 = bypassAfter (n);

    const bool relative = choiceOf (params[detectIndex]) == 0;
    const double linkAmount = param (linkIndex) / 100.0;
    const double aDet = 1.0 - std::exp (-1.0 / (fs * 0.001));
    const double aFull = 1.0 - std::exp (-1.0 / (fs * 0.05));
    const double aAtt = 1.0 - std::exp (-1.0 / (fs * 0.0005));
    const double aRel = 1.0 - std::exp (-1.0 / (param (relIndex) * fs / 1000.0));

    const int W = std::min (appliedLatency, hmask - 1);
    double rMax = 0.0, dMax = -120.0;
    // Readings up to the lower of the threshold and dMax, as a power ratio.
    const double thrLow = std::min (thr0, thr1);
    const auto quietBelow = [thrLow] (double top) { return std::exp (std::min (thrLow, top) * (1.0 / dbPerNeper)); };
    double quiet = quietBelow (dMax);

    // The chunk runs on a local copy of the state and of the design, which nothing else can reach.
    Channels k = ch;
    const Design steady = design;
    Design blended;
    const Pair att { aAtt, aAtt }, rel { aRel, aRel };
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) (i + 1) / (double) n;
        const Design& d = moving ? (blended = Design::between (prevDesign, steady, t)) : steady;

        spectrum.push ((L[i] + R[i]) * 0.5);

        const Pair x { L[i], R[i] };
        const Pair s = k.lp.run (d.lp, k.h2.run (d.h2, k.h1.run (d.h1, x))) * d.norm;
        k.band += aDet * (s * s - k.band);
        k.fullS += aDet * (x * x - k.fullS);
        // The whole signal's level rises at once and falls slowly, so a soft sibilant after a
        // loud vowel is judged against the vowel.
        k.full = k.fullS > k.full ? k.fullS : k.full + aFull * (k.fullS - k.full);
        const Pair bp = 2.0 * k.band + 1e-12, fp = 2.0 * k.full + 1e-12;

        const double thrNow = thr0 + (thr1 - thr0) * t;
        const double rngNow = rng0 + (rng1 - rng0) * t;
        double target[2];
        for (int c = 0; c < 2; ++c)
        {
            // The reading never exceeds the band's power itself (Absolute), or in Relative either
            // the band's power over the whole signal's or the band's power 70 dB up. At or under
            // both the threshold and the chunk's highest reading so far it asks for nothing and
            // moves no meter: no logarithm needed.
            if (relative ? (bp[c] <= fp[c] * quiet || bp[c] <= 1e-7 * quiet) : bp[c] <= quiet)
            {
                target[c] = 0.0;
                continue;
            }

            // A sine in the middle of the band reads its peak level.
            double l = dbPerNeper * std::log (bp[c]);
            if (relative)
            {
                double r = std::min (0.0, l - dbPerNeper * std::log (fp[c]));
                if (l < -70.0)
                    r += l + 70.0; // nothing worth calling sibilance down there
                l = r;
            }
            if (l > dMax)
            {
                dMax = l;
                quiet = quietBelow (dMax);
            }

            const double over = l - thrNow;
            double want = over <= 0.0 ? 0.0 : over < KNEE ? over * over / (2.0 * KNEE) : over - KNEE / 2.0;
            target[c] = std::min (want, rngNow);
        }

        const double m = std::max (target[0], target[1]);
        target[0] += linkAmount * (m - target[0]);
        target[1] += linkAmount * (m - target[1]);

        if (W > 0)
        {
            now += 1.0;
            target[0] = hold (held[0], target[0], (double) W);
            target[1] = hold (held[1], target[1], (double) W);
        }

        const Pair want { target[0], target[1] };
        k.red += (want > k.red ? att : rel) * (want - k.red);
        Pair g { 1.0, 1.0 };
        for (int c = 0; c < 2; ++c)
            if (k.red[c] > 1e-4)
                g[c] = std::exp (-k.red[c] * perDb);
        rMax = std::max (rMax, std::max (k.red[0], k.red[1]));

        const double spT = sp0 + (sp1 - sp0) * t, blT = bl0 + (bl1 - bl0) * t;
        const double lcT = lc0 + (lc1 - lc0) * t, lbT = lb0 + (lb1 - lb0) * t;
        const double byT = by0 + (by1 - by0) * t;
        const double wd = 1.0 - spT - blT;

        const Pair xd { dryL[i], dryR[i] };
        const Pair lo = k.l2.run (d.lo, k.l1.run (d.lo, xd));
        const Pair hi = k.g2.run (d.hi, k.g1.run (d.hi, xd));
        const Pair b = k.bp.run (d.bp, xd);

        const Pair ref = xd + spT * (lo + hi - xd); // nothing taken off
        const Pair out = wd * xd * g + spT * (lo + g * hi) + blT * (xd - (1.0 - g) * b);
        const Pair fin = out + lcT * (ref - out - out) + lbT * (s - out);
        // While listening MIX has nothing to blend with; bypassed, the untouched input.
        const Pair dref = ref + (lcT + lbT) * (fin - ref);
        const Pair dry = dref + byT * (xd - dref);
        dryL[i] = dry[0];
        dryR[i] = dry[1];
        L[i] = fin[0];
        R[i] = fin[1];
    }

    if (W == 0)
    {
        for (auto& c : held)
            c.hh = c.ht = 0;
        now = 0.0;
    }

    for (Pair* v : { &k.band, &k.fullS, &k.full, &k.red })
        for (int c = 0; c < 2; ++c)
        {
            double value = (*v)[c];
            scrubLevel (value);
            (*v)[c] = value;
        }
    for (Section* sec : { &k.h1, &k.h2, &k.lp, &k.l1, &k.l2, &k.g1, &k.g2, &k.bp })
        sec->scrub();
    ch = k;
    if (moving)
        prevDesign = design;

    thr = thr1;
    range = rng1;
    sp = sp1;
    bl = bl1;
    lc = lc1;
    lb = lb1;

    raise (redPk, (float) rMax);
    if (! std::isnan (dMax))
        raise (detPk, (float) dMax);
    redL.store ((float) ch.red[0], std::memory_order_relaxed);
    redR.store ((float) ch.red[1], std::memory_order_relaxed);
    spectrum.publish();
}

void Engine::reportExtra (juce::DynamicObject* out)
{
    out->setProperty ("reduction", (double) redPk.exchange (0.0f));
    out->setProperty ("det", (double) detPk.exchange (-120.0f));
    out->setProperty ("redL", (double) redL.load());
    out->setProperty ("redR", (double) redR.load());
    float bands[Spectrum::bandCount];
    if (spectrum.bandsInto (bands))
        out->setProperty ("spec", ov::toVarArray (bands, Spectrum::bandCount));
}

} // namespace deess
