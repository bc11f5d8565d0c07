#include "DelayEngine.h"

#include "DelayTapeReads.h"

#include "dsp/OvAtomicMax.h"
#include "dsp/OvFastLog.h"
#include "dsp/OvHalfbandPair.h"
#include "dsp/OvBiquadSection.h"
#include "dsp/OvGlide.h"
#include "dsp/OvHermite.h"
#include "dsp/OvNumeric.h"
#include "dsp/OvTurns.h"
#include "dsp/OvVectorAccess.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <emmintrin.h>

namespace delay
{

namespace
{

/** One glide step of v over a sub-chunk of m samples: where it stood into from, and the step
    per sample from there to where it landed into step. */
inline void glideOver (double& v, double target, double k, double snap, double m, double& from, double& step) noexcept
{
    from = v;
    v = ov::glide (v, target, k, snap);
    step = (v - from) / m;
}

constexpr double twoPi = 6.283185307179586;

/** The length of one repeat in quarter notes, for each note division. */
constexpr double quarterNotes[6] = { 2.0, 1.0, 0.5, 0.75, 1.0 / 3.0, 0.25 };

/** The diffusion all-passes' lengths in ms, a little apart between the sides. */
constexpr double apMs[2][4] = { { 5.3, 8.9, 13.7, 21.1 }, { 6.1, 9.7, 14.9, 22.3 } };

enum Flavour : int
{
    flDigital = 0,
    flTape = 1,
    flAnalog = 2,
    flDiffuse = 3
};

enum Mode : int
{
    modeStereo = 0,
    modePingPong = 1,
    modeDual = 2
};

using ov::section;

inline ov::BiquadCoeffs butterworth (int type, double f, double fs)
{
    return ov::biquad (type, f, 0.7071067811865476, fs);
}

/** The soft ceiling above full scale: untouched up to 1, never past 1.5. */
inline double ceiling (double a) noexcept
{
    return 1.0 + 0.5 * std::tanh ((a - 1.0) * 2.0);
}

/** The loop limiter on one sample; the largest cut so far is kept in `cut`. */
inline double limitLoop (double v, double& cut) noexcept
{
    const double a = std::abs (v);
    if (! (a > 1.0))
        return v;
    const double t = ceiling (a);
    cut = std::max (cut, a - t);
    return v < 0.0 ? -t : t;
}

/** A bucket-brigade line is clocked slower for a longer delay, so its band narrows. */
inline double bbdCut (double ms) noexcept
{
    return std::clamp (4500.0 * std::sqrt (300.0 / std::max (ms, 1.0)), 2200.0, 6500.0);
}

// Both sides at once: the left in lane 0, the right in lane 1 of each value.
using ov::Pair;
using PairBits = long long __attribute__ ((vector_size (16)));

inline Pair bothLanes (double v) noexcept
{
    return Pair { v, v };
}

/** b < a ? b : a on each lane, as std::min (a, b) (a not a number gives a). */
inline Pair minLanes (Pair b, Pair a) noexcept
{
    return (Pair) _mm_min_pd ((__m128d) b, (__m128d) a);
}

/** b > a ? b : a on each lane, as std::max (a, b) (a not a number gives a). */
inline Pair maxLanes (Pair b, Pair a) noexcept
{
    return (Pair) _mm_max_pd ((__m128d) b, (__m128d) a);
}

inline Pair laneAbs (Pair v) noexcept
{
    return (Pair) ((PairBits) v & PairBits { 0x7fffffffffffffffLL, 0x7fffffffffffffffLL });
}

using ov::choiceOf;
using ov::on;

inline void zeroTiny (double& v) noexcept
{
    if (std::abs (v) < 1e-20)
        v = 0.0;
}

inline void raise (std::atomic<float>& shared, double v) noexcept
{
    ov::raiseAtomicMax (shared, (float) v);
}

/** The tape's sub-chunks run their AVX2 build where the processor has it and FMA with it (picked
    once, while the library loads). That build fuses products into sums, a rounding fewer each:
    its doubles may differ from the plain build's in their last bits. */
const bool wideTape = ov::simd::hasFusedAvx2();
} // namespace

Engine::Engine() : Processor (delay::paramCount, delay::mixIndex, delay::outIndex, delay::bypassIndex), layout (fullLayout()) {}

Engine::~Engine() = default;

void Engine::readParams (const float* raw) noexcept
{
    readFresh (layout, raw, q.data(), qSerial);
}

double Engine::tailSeconds (const float* raw)
{
    float p[delay::paramCount];
    ov::sanitiseAll (layout, raw, p);
    if (on (p[holdIndex]))
        return 60.0;

    const double song = songBpm.load (std::memory_order_relaxed);
    const double bpm = song > 0.0 ? song : (double) p[tempoIndex];
    double len = on (p[syncIndex]) ? 60000.0 / bpm * quarterNotes[choiceOf (p[divIndex], 5)] : (double) p[timeIndex];
    len /= 1000.0;
    if (choiceOf (p[modeIndex], 2) == modeDual)
        len *= std::max (1.0, std::exp2 (p[spreadIndex] / 100.0));

    const double g = std::min (p[feedbackIndex] / 100.0, 0.98);
    if (g <= 0.001)
        return len + 0.1;
    return std::min (60.0, (std::log (0.001) / std::log (g) + 1.0) * len);
}

void Engine::start()
{
    const double fs = sampleRate;
    steps = Steps {};
    askedKnown = false;

    // Room for 6 s (a half note at 40 BPM, doubled by SPREAD) and some.
    size = 4096;
    while (fs * 6000.0 / 1000.0 + 8192.0 > (double) size)
        size *= 2;
    mask = size - 1;
    hi = size - 8;
    w = 0;
    fresh = 0;
    unwrittenZero = true;
    bufL.assign ((size_t) (size + copied), 0.0f);
    bufR.assign ((size_t) (size + copied), 0.0f);

    int apSize = 256;
    while (fs * 0.024 > (double) apSize)
        apSize *= 2;
    apMask = apSize - 1;
    apW = 0;

    apClear = true; // filled with zeros below
    for (int side = 0; side < 2; ++side)
    {
        Channel& c = ch[side];
        c.dA = c.dB = c.xf = 0.0;
        c.hold = 1;
        c.off = 0.0;
        for (double* z : { c.hp, c.lp, c.a1, c.a2 })
            z[0] = z[1] = 0.0;
        c.t1 = c.t2 = c.env = c.dc = 0.0;
        for (int k = 0; k < 4; ++k)
        {
            c.ap[k].assign ((size_t) apSize, 0.0f);
            c.apLen[k] = std::max (1, (int) std::lround (apMs[side][k] * fs / 1000.0));
        }
    }

    fLow = 20.0;
    fHigh = 20000.0;
    fBbd = 4500.0;
    lpOn = hpOn = false;

    gk = 1.0 - std::exp (-1.0 / (fs * 0.12));
    xinc = 1.0 / (fs * 0.03);
    dAtt = 1.0 - std::exp (-1.0 / (fs * 0.002));
    dRel = 1.0 - std::exp (-1.0 / (fs * 0.12));
    anAtt = 1.0 - std::exp (-1.0 / (fs * 0.0004));
    anRel = 1.0 - std::exp (-1.0 / (fs * 0.03));
    dcA = 1.0 - std::exp (-twoPi * 5.0 / fs);
    tapeA = 1.0 - std::exp (-twoPi * 6500.0 / fs);
    tapeB = 1.0 - std::exp (-twoPi * 40.0 / fs);

    fl = 0;
    glide = primed = holding = false;
    fade = 1.0;
    fb = pp = hd = 0.0;
    wd = 1.0;
    dk = 1.0;
    modA = 0.0;
    env = 0.0;
    ph = wowPh = flPh = 0.0;
    drift0 = drift = 0.0;
    seed = 22222;
    duckDb = 0.0;
}

void Engine::clearColour() noexcept
{
    for (auto& c : ch)
    {
        for (double* z : { c.hp, c.lp, c.a1, c.a2 })
            z[0] = z[1] = 0.0;
        c.t1 = c.t2 = c.env = c.dc = 0.0;
        if (! apClear)
            for (auto& line : c.ap)
                std::fill (line.begin(), line.end(), 0.0f);
    }
    apClear = true;
}

void Engine::reset()
{
    // The lines are not wiped here (megabytes in one block): every slot not written since
    // reads as silence until the write position comes round to it. Lines not written since
    // they were wiped hold zeros everywhere still.
    unwrittenZero = unwrittenZero && fresh == 0;
    fresh = 0;
    zeroRun = quietRun = 0;
    stirred = false;
    clearColour();
    for (auto& c : ch)
        c.xf = c.off = 0.0;
    fade = 1.0;
    dk = 1.0;
    primed = holding = false;
    env = 0.0;
    drift0 = drift = 0.0;
}

inline double Engine::read (const float* line, double d) const noexcept
{
    // Held to [2, hi]; a delay that is not a number reads as 2.
    d = d >= 2.0 ? std::min (d, (double) hi) : 2.0;
    const int i = (int) d;
    const double f = d - (double) i;
    const bool written = i + 2 <= fresh;
    const auto at = [&] (int k) { return written ? (double) line[(w - k) & mask] : tap (line, k); };
    const double y0 = at (i);
    if (f == 0.0)
        return y0;
    const double ym = at (i - 1);
    const double y1 = at (i + 1);
    const double y2 = at (i + 2);
    return ov::hermite (ym, y0, y1, y2, f);
}

template <bool sliding>
inline double Engine::head (Channel& c, const float* line, double want, double o) noexcept
{
    if constexpr (sliding)
    {
        // At most 0.75 samples a sample outwards and 1 inwards: a time change bends the pitch.
        c.dA += std::clamp ((want - c.dA) * gk, -1.0, 0.75);
        return read (line, c.dA + o);
    }
    else
    {
        // A moved time is reached by a 30 ms crossfade from the old place to the new.
        if (c.xf == 0.0)
        {
            if (c.dA == want)
                return read (line, c.dA + o);
            c.dB = want;
        }
        c.xf += xinc;
        if (c.xf >= 1.0)
        {
            c.dA = c.dB;
            c.xf = 0.0;
            return read (line, c.dA + o);
        }
        const double t = c.xf * c.xf * (3.0 - 2.0 * c.xf);
        return read (line, c.dA + o) * (1.0 - t) + read (line, c.dB + o) * t;
    }
}

template <int flavour>
inline double Engine::colour (Channel& c, double x) noexcept
{
    double y = x;
    if constexpr (flavour == flTape)
    {
        y = tapeTanh (1.2 * y) * 0.8333333333333334; // unity when quiet
        c.t1 += tapeA * (y - c.t1);                    // the highs the heads lose
        y = c.t1;
        c.t2 += tapeB * (y - c.t2); // and the very lows
        y -= c.t2;
    }
    else if constexpr (flavour == flAnalog)
    {
        // Band-limit, squeeze 2:1, soft ceiling, stretch 1:2, band-limit again. The level
        // follower lags a little, so attacks hit the ceiling and come out rounded.
        double v = section (bbd, c.a1, y);
        const double a = std::abs (v);
        c.env += (a > c.env ? anAtt : anRel) * (a - c.env);
        const double k = std::sqrt (0.25 / std::max (c.env, 0.01));
        const double u = v * k;
        v = u / (std::sqrt (1.0 + u * u) * k);
        y = section (bbd, c.a2, v);
    }
    else if constexpr (flavour == flDiffuse)
    {
        for (int k = 0; k < 4; ++k)
        {
            float* line = c.ap[k].data();
            const double d = line[(apW - c.apLen[k]) & apMask];
            const double v = y + 0.55 * d;
            line[apW] = (float) v;
            y = d - 0.55 * v;
        }
        const double a = std::abs (y);
        if (a > 1.0)
            y = y < 0.0 ? -ceiling (a) : ceiling (a);
    }

    // Both cuts always run, so switching one in finds it settled.
    const double h = section (hpC, c.hp, y);
    const double o = hpOn ? h : y;
    const double l = section (lpC, c.lp, o);
    return lpOn ? l : o;
}

template <int flavour>
void Engine::sideAfterSide (const double* left, const double* right, int m, const double* g, const double* fbs,
                            const double* pps, const double* hds, const double* oLs, const double* oRs,
                            double* wetOfL, double* wetOfR) noexcept
{
    constexpr bool sliding = flavour == flTape || flavour == flAnalog;
    Channel& L = ch[0];
    Channel& R = ch[1];
    float* lineL = bufL.data();
    float* lineR = bufR.data();
    const double wantL = tl, wantR = tr;
    double cut = peakLim;
    for (int i = 0; i < m; ++i)
    {
        const double xl = left[i], xr = right[i];

        // The flavour fade going in and coming out, so a new flavour never starts on a step.
        const double gi = g[i];
        const double yl = colour<flavour> (L, head<sliding> (L, lineL, wantL, oLs[i]) * gi) * gi;
        const double yr = colour<flavour> (R, head<sliding> (R, lineR, wantR, oRs[i]) * gi) * gi;
        wetOfL[i] = yl;
        wetOfR[i] = yr;
        apW = (apW + 1) & apMask;

        // Nothing below about 5 Hz goes back into the loop.
        L.dc += dcA * (yl - L.dc);
        R.dc += dcA * (yr - R.dc);
        const double ul = yl - L.dc, ur = yr - R.dc;

        // Ping-pong: the input enters on the left as the mono average, and each side feeds the other.
        const double fbi = fbs[i], ppi = pps[i];
        double wl = xl + ppi * ((xl + xr) * 0.5 - xl) + fbi * (ul + ppi * (ur - ul));
        double wr = xr * (1.0 - ppi) + fbi * (ur + ppi * (ul - ur));
        wl = limitLoop (wl, cut);
        wr = limitLoop (wr, cut);

        // At full hold the lines are fed their own contents one loop back and take nothing new.
        const double hdi = hds[i];
        if (hdi > 0.0)
        {
            const double sl = tap (lineL, L.hold);
            const double sr = tap (lineR, R.hold);
            wl += hdi * (sl + ppi * (sr - sl) - wl);
            wr += hdi * (sr + ppi * (sl - sr) - wr);
        }
        if (! (wl > -4.0 && wl < 4.0))
            wl = 0.0;
        if (! (wr > -4.0 && wr < 4.0))
            wr = 0.0;
        writeLines (lineL, lineR, w, wl, wr);
        w = (w + 1) & mask;
        fresh += fresh < size ? 1 : 0;
    }
    peakLim = cut;
}

bool Engine::lanesReadWritten (const Ramps& r, int m) const noexcept
{
    // The two-lane loop reads the lines straight, so it runs only when no head or hold tap of
    // these m samples can reach a slot not written since the lines were last cleared (those read
    // as silence, which the plain loop sees to). Heads move outwards at most 0.75 samples a sample.
    // Where those slots hold zeros anyway, as from the start until the lines come round, every
    // read of them is silence already.
    if (unwrittenZero)
        return true;
    const double slide = 0.75 * m;
    const double headL = ch[0].dA + std::max (r.oL, r.oL + r.doL * m) + slide;
    const double headR = ch[1].dA + std::max (r.oR, r.oR + r.doR * m) + slide;
    const double head = std::min ((double) hi, std::max (headL, headR));
    const bool holdRead = r.hd > 0.0 || r.hd + r.dhd * m > 0.0;
    const int hold = holdRead ? std::max (ch[0].hold, ch[1].hold) : 0;
    return head + 3.0 <= (double) fresh && hold <= fresh;
}

bool Engine::readsBeforeWrites (const Ramps& r, int m) const noexcept
{
    // Sample i reads at most one slot newer than i + 1 samples inside its head's delay there, and
    // a head comes inwards by at most one sample a sample: with every delay at least 2 m + 1
    // (a little more to be sure) no read of these m samples reaches a slot they write.
    const double nearL = ch[0].dA + std::min (r.oL, r.oL + r.doL * m);
    const double nearR = ch[1].dA + std::min (r.oR, r.oR + r.doR * m);
    return std::min (nearL, nearR) >= 2.0 * m + 4.0;
}

/** The tape's loop on both sides at once, each state in the two lanes of a value: what the
    sample-by-sample two-lane loop and the block form share, the same steps as
    sideAfterSide<flTape> lane by lane. */
struct Engine::TapeLanes
{
    TapeLines lines;
    Pair want;
    ov::BiquadCoeffs hc, lc;
    bool hpIn, lpIn;
    double k, ta, tb, da;
    Pair dA, t1, t2, dc, hp0, hp1, lp0, lp1;

    TapeLanes (const Engine& e)
        : lines { e.bufL.data(), e.bufR.data(), e.w, e.mask, (double) e.hi }, want { e.tl, e.tr },
          hc (e.hpC), lc (e.lpC), hpIn (e.hpOn), lpIn (e.lpOn), k (e.gk), ta (e.tapeA), tb (e.tapeB), da (e.dcA),
          dA { e.ch[0].dA, e.ch[1].dA }, t1 { e.ch[0].t1, e.ch[1].t1 }, t2 { e.ch[0].t2, e.ch[1].t2 },
          dc { e.ch[0].dc, e.ch[1].dc }, hp0 { e.ch[0].hp[0], e.ch[1].hp[0] }, hp1 { e.ch[0].hp[1], e.ch[1].hp[1] },
          lp0 { e.ch[0].lp[0], e.ch[1].lp[0] }, lp1 { e.ch[0].lp[1], e.ch[1].lp[1] }
    {
    }

    void storeInto (Engine& e) const noexcept
    {
        for (int s = 0; s < 2; ++s)
        {
            Channel& c = e.ch[s];
            c.dA = dA[s];
            c.t1 = t1[s];
            c.t2 = t2[s];
            c.dc = dc[s];
            c.hp[0] = hp0[s];
            c.hp[1] = hp1[s];
            c.lp[0] = lp0[s];
            c.lp[1] = lp1[s];
        }
    }

    /** The heads slide, at most 0.75 samples a sample outwards and 1 inwards. */
    __attribute__ ((always_inline)) void slide() noexcept
    {
        dA += minLanes (bothLanes (0.75), maxLanes (bothLanes (-1.0), (want - dA) * k));
    }

    /** Sample i's reads and saturation (readAndSaturate), its heads moved by o, inside the fade gi. */
    __attribute__ ((always_inline)) Pair readAndSaturate (int i, Pair o, double gi) const noexcept
    {
        return readOne (lines, i, dA + o, gi);
    }

    /** The highs the heads lose, the very lows, the loop's cuts and the fade coming out: the
        wet sample. The feedback path's DC out of it is left in u. */
    __attribute__ ((always_inline)) Pair filter (Pair y, double gi, Pair& u) noexcept
    {
        return fedBack (cuts (lossy (y), gi), u);
    }

    // filter() in its three steps, each with states of its own: the tape's losses, the loop's
    // cuts and the fade, the feedback path's DC.

    /** The highs the heads lose and the very lows. */
    __attribute__ ((always_inline)) Pair lossy (Pair y) noexcept
    {
        t1 += ta * (y - t1);
        y = t1;
        t2 += tb * (y - t2);
        return y - t2;
    }

    /** The loop's cuts, then the fade gi coming out. */
    __attribute__ ((always_inline)) Pair cuts (Pair y, double gi) noexcept { return highCut (lowCut (y), gi); }

    /** One transposed direct form II section, as ov::section but with z1 added to b1 x before
        a1 y is taken off, so that from one y to the next there are one product and one sum. */
    static __attribute__ ((always_inline)) Pair cut (const ov::BiquadCoeffs& c, Pair& z0, Pair& z1, Pair x) noexcept
    {
        const Pair y = c.b0 * x + z0;
        z0 = (c.b1 * x + z1) - c.a1 * y;
        z1 = c.b2 * x - c.a2 * y;
        return y;
    }

    /** The loop's low cut (steady: known to be in). */
    template <bool steady = false>
    __attribute__ ((always_inline)) Pair lowCut (Pair y) noexcept
    {
        const Pair h = cut (hc, hp0, hp1, y);
        return steady || hpIn ? h : y;
    }

    /** The loop's high cut, then the fade gi coming out (steady: the cut known to be in and
        the fade at 1, whose product changes nothing). */
    template <bool steady = false>
    __attribute__ ((always_inline)) Pair highCut (Pair y, double gi) noexcept
    {
        const Pair l = cut (lc, lp0, lp1, y);
        if constexpr (steady)
            return l;
        return (lpIn ? l : y) * gi;
    }

    /** The wet sample y as it goes out, its DC taken out into u for the feedback path. */
    __attribute__ ((always_inline)) Pair fedBack (Pair y, Pair& u) noexcept
    {
        dc += da * (y - dc);
        u = y - dc;
        return y;
    }

    /** filter() over m samples, sat in, the wet samples out to toL and toR, and the
        envelope e stepped on each sample's level beside them. From four samples on the steps
        are staggered: each turn takes one sample's losses, the previous sample's low cut, the
        high cut of the one before and the DC of the one before that, which wait on nothing of
        each other, so that the processor overlaps them; each step still sees the samples in
        order, so the values are filter()'s. */
    template <bool steady>
    __attribute__ ((always_inline)) void filterAll (const Pair* sat, const double* fades, const double* level, int m,
                                                    double* toL, double* toR, Pair* u, double& e, const Engine& en) noexcept
    {
        const auto out = [&] (int i, Pair y) __attribute__ ((always_inline)) {
            y = fedBack (y, u[i]);
            toL[i] = y[0];
            toR[i] = y[1];
        };
        if (m < 4)
        {
            for (int i = 0; i < m; ++i)
            {
                e = en.followedTo (e, level[i]);
                out (i, cuts (lossy (sat[i]), fades[i]));
            }
            return;
        }
        // Before each turn j: a holds sample j - 1 after its losses, b sample j - 2 after its
        // low cut, c sample j - 3 after its high cut.
        Pair a = lossy (sat[0]);
        Pair b = lowCut<steady> (a);
        a = lossy (sat[1]);
        Pair c = highCut<steady> (b, fades[0]);
        b = lowCut<steady> (a);
        a = lossy (sat[2]);
        for (int j = 3; j < m; ++j)
        {
            e = en.followedTo (e, level[j - 3]);
            out (j - 3, c);
            c = highCut<steady> (b, fades[j - 2]);
            b = lowCut<steady> (a);
            a = lossy (sat[j]);
        }
        for (int i = m - 3; i < m; ++i)
            e = en.followedTo (e, level[i]);
        out (m - 3, c);
        c = highCut<steady> (b, fades[m - 2]);
        b = lowCut<steady> (a);
        out (m - 2, c);
        out (m - 1, highCut<steady> (b, fades[m - 1]));
    }
};

inline __attribute__ ((always_inline)) void Engine::feedLanes (float* lineL, float* lineR, int wp, double xl, double xr, Pair u,
                                                               double fbi, double ppi, double hdi, double& cut) const noexcept
{
    // Each side's repeat and, in ping-pong, the other's; the input as it enters each side.
    const Pair other = __builtin_shufflevector (u, u, 1, 0);
    Pair wv = Pair { xl + ppi * ((xl + xr) * 0.5 - xl), xr * (1.0 - ppi) } + fbi * (u + ppi * (other - u));
    if (_mm_movemask_pd ((__m128d) (laneAbs (wv) > 1.0)) != 0)
    {
        const double wl = limitLoop (wv[0], cut);
        const double wr = limitLoop (wv[1], cut);
        wv = Pair { wl, wr };
    }
    if (hdi > 0.0)
    {
        double wl = wv[0], wr = wv[1];
        const double sl = lineL[(wp - ch[0].hold) & mask];
        const double sr = lineR[(wp - ch[1].hold) & mask];
        wl += hdi * (sl + ppi * (sr - sl) - wl);
        wr += hdi * (sr + ppi * (sl - sr) - wr);
        wv = Pair { wl, wr };
    }
    // What is not strictly within +-4, or not a number, goes on as 0.
    wv = (Pair) ((PairBits) wv & ((wv > -4.0) & (wv < 4.0)));
    writeLines (lineL, lineR, wp, wv[0], wv[1]);
}

inline __attribute__ ((always_inline)) void Engine::feedStereo (const double* left, const double* right, const Pair* u, int m,
                                                                const Ramps& r, double& cut) noexcept
{
    // feedLanes with no ping-pong and no hold, whose terms then add nothing (at most a zero's
    // sign differs), a sample at a time in passes: the sum, the limiter where it acts, the guard,
    // the lines.
    Pair wv[64];
    PairBits over {};
    for (int i = 0; i < m; ++i)
    {
        const double fbi = r.fb + r.dfb * (double) (i + 1);
        wv[i] = Pair { left[i], right[i] } + fbi * u[i];
        over |= (PairBits) (laneAbs (wv[i]) > 1.0);
    }
    if ((over[0] | over[1]) != 0)
        for (int i = 0; i < m; ++i)
            if (_mm_movemask_pd ((__m128d) (laneAbs (wv[i]) > 1.0)) != 0)
            {
                const double wl = limitLoop (wv[i][0], cut);
                const double wr = limitLoop (wv[i][1], cut);
                wv[i] = Pair { wl, wr };
            }
    // What is not strictly within +-4, or not a number, goes on as 0.
    const auto guarded = [] (Pair v) { return (Pair) ((PairBits) v & ((v > -4.0) & (v < 4.0))); };
    float* lineL = bufL.data();
    float* lineR = bufR.data();
    if (w >= copied && w + m <= size)
    {
        float* toL = lineL + w;
        float* toR = lineR + w;
        // The largest magnitude written, kept as the floats go out (what noteWrites would read).
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 top = _mm_setzero_ps();
        int i = 0;
        for (; i + 2 <= m; i += 2)
        {
            // Two samples' sides gathered, each side's two written as floats at once.
            const __m128d a = (__m128d) guarded (wv[i]), b = (__m128d) guarded (wv[i + 1]);
            const __m128 l = _mm_cvtpd_ps (_mm_unpacklo_pd (a, b)), rr = _mm_cvtpd_ps (_mm_unpackhi_pd (a, b));
            _mm_storel_pi (reinterpret_cast<__m64*> (toL + i), l);
            _mm_storel_pi (reinterpret_cast<__m64*> (toR + i), rr);
            top = _mm_max_ps (top, _mm_and_ps (_mm_movelh_ps (l, rr), magnitude));
        }
        alignas (16) float four[4];
        _mm_store_ps (four, top);
        float largest = std::max ({ four[0], four[1], four[2], four[3] });
        for (; i < m; ++i)
        {
            const Pair v = guarded (wv[i]);
            toL[i] = (float) v[0];
            toR[i] = (float) v[1];
            largest = std::max ({ largest, std::abs (toL[i]), std::abs (toR[i]) });
        }
        largestWritten = largest;
    }
    else
        for (int i = 0; i < m; ++i)
        {
            const Pair v = guarded (wv[i]);
            writeLines (lineL, lineR, (w + i) & mask, v[0], v[1]);
        }
}

inline __attribute__ ((always_inline)) void Engine::followInput (const double* level, int m) noexcept
{
    double e = env;
    for (int i = 0; i < m; ++i)
        e = followedTo (e, level[i]);
    env = e;
}

void Engine::tapeLanes (const double* left, const double* right, int m, const Ramps& r, double* wetOfL,
                        double* wetOfR) noexcept
{
    // Every state the loop moves in locals, so that no store makes it read one again.
    TapeLanes t (*this);
    float* lineL = bufL.data();
    float* lineR = bufR.data();
    int wp = w;
    double cut = peakLim;
    const Pair o0 { r.oL, r.oR }, dO { r.doL, r.doR };
    for (int i = 0; i < m; ++i)
    {
        const double at = (double) (i + 1); // the ramps' values at this sample, as samples<> has them
        const double gi = r.g + r.dg * at;
        t.slide();
        Pair u;
        const Pair y = t.filter (t.readAndSaturate (i, o0 + dO * at, gi), gi, u);
        wetOfL[i] = y[0];
        wetOfR[i] = y[1];
        feedLanes (lineL, lineR, wp, left[i], right[i], u, r.fb + r.dfb * at, r.pp + r.dpp * at, r.hd + r.dhd * at, cut);
        wp = (wp + 1) & mask;
    }
    t.storeInto (*this);
    w = wp;
    fresh = std::min (size, fresh + m);
    apW = (apW + m) & apMask;
    peakLim = cut;
}

inline __attribute__ ((always_inline)) void Engine::tapeBlock (const double* left, const double* right, const double* level,
                                                               int m, const Ramps& r, double* wetOfL, double* wetOfR) noexcept
{
    // No read of these m samples reaches a slot they write, so the heads, the reads and the
    // saturation run for all of them first, free of the loop; then the filters, which need each
    // sample's state from the one before; then what goes back on the lines.
    TapeLanes t (*this);
    const Pair o0 { r.oL, r.oR }, dO { r.doL, r.doR };
    // The first m of each are written before they are read.
    Pair place[64], sat[64], u[64];
    double fades[64];
    const bool sliding = t.dA[0] != t.want[0] || t.dA[1] != t.want[1];
    // A head at rest keeps its place: then the places are a ramp, free of any loop.
    if (sliding)
        for (int i = 0; i < m; ++i)
        {
            t.slide();
            place[i] = t.dA + (o0 + dO * (double) (i + 1));
        }
    else
        for (int i = 0; i < m; ++i)
            place[i] = t.dA + (o0 + dO * (double) (i + 1));
    for (int i = 0; i < m; ++i)
        fades[i] = r.g + r.dg * (double) (i + 1);
#if ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    readAndSaturate (t.lines, place, fades, sat, m);
#if ! defined(__clang__)
#pragma GCC diagnostic pop
#endif
    double e = env;
    // Both cuts in and no fade under way, as mostly: nothing to choose or scale.
    if (t.hpIn && t.lpIn && r.g == 1.0 && r.dg == 0.0)
        t.filterAll<true> (sat, fades, level, m, wetOfL, wetOfR, u, e, *this);
    else
        t.filterAll<false> (sat, fades, level, m, wetOfL, wetOfR, u, e, *this);
    env = e;
    t.storeInto (*this);

    float* lineL = bufL.data();
    float* lineR = bufR.data();
    double cut = peakLim;
    int wp = w;
    if (r.pp == 0.0 && r.dpp == 0.0 && r.hd == 0.0 && r.dhd == 0.0)
    {
        feedStereo (left, right, u, m, r, cut);
        wp = (wp + m) & mask;
    }
    else
        for (int i = 0; i < m; ++i)
        {
            const double at = (double) (i + 1);
            feedLanes (lineL, lineR, wp, left[i], right[i], u[i], r.fb + r.dfb * at, r.pp + r.dpp * at, r.hd + r.dhd * at, cut);
            wp = (wp + 1) & mask;
        }
    w = wp;
    fresh = std::min (size, fresh + m);
    apW = (apW + m) & apMask;
    peakLim = cut;
}

template <int flavour>
void Engine::samples (double* __restrict left, double* __restrict right, int m, Ramps r) noexcept
{
    if constexpr (flavour == flTape)
        if (wideTape)
            return tapeSamplesAvx2 (left, right, m, r);
    samplesHere<flavour> (left, right, m, r);
}

template <int flavour>
inline __attribute__ ((always_inline)) void Engine::samplesHere (double* __restrict left, double* __restrict right, int m,
                                                                 const Ramps& r) noexcept
{
    // The input's peaks and envelope, and the ramps, each in a pass of its own: the loop round
    // the lines then keeps only what it must in registers.
    // Two samples at a time, as std::max (peak, |x|) on each lane: the largest that is a number
    // wins in whatever order they come. The larger side's level of each sample, for the envelope.
    Pair inPkL = bothLanes (peakIn[0]), inPkR = bothLanes (peakIn[1]);
    double level[64];
    int k = 0;
    for (; k + 2 <= m; k += 2)
    {
        const Pair l = laneAbs (ov::simd::load<Pair> (left + k)), rr = laneAbs (ov::simd::load<Pair> (right + k));
        inPkL = inPkL < l ? l : inPkL;
        inPkR = inPkR < rr ? rr : inPkR;
        ov::simd::store (level + k, maxLanes (rr, l));
    }
    peakIn[0] = std::max (inPkL[0], inPkL[1]);
    peakIn[1] = std::max (inPkR[0], inPkR[1]);
    if (k < m)
    {
        peakIn[0] = std::max (peakIn[0], std::abs (left[k]));
        peakIn[1] = std::max (peakIn[1], std::abs (right[k]));
        level[k] = std::max (std::abs (left[k]), std::abs (right[k]));
    }

    double wetOfL[64], wetOfR[64];
    const bool lanes = flavour == flTape && ! plainLoop && lanesReadWritten (r, m);
    if (lanes && readsBeforeWrites (r, m))
    {
        // The envelope beside the filters, whose wait on each sample's last it fills.
        tapeBlock (left, right, level, m, r, wetOfL, wetOfR);
    }
    else if (lanes)
    {
        followInput (level, m);
        tapeLanes (left, right, m, r, wetOfL, wetOfR);
    }
    else
    {
        followInput (level, m);
        double g[64] {}, fbs[64] {}, pps[64] {}, hds[64] {}, oLs[64] {}, oRs[64] {};
        for (int i = 0; i < m; ++i)
        {
            const double t = (double) (i + 1);
            g[i] = r.g + r.dg * t;
            fbs[i] = r.fb + r.dfb * t;
            pps[i] = r.pp + r.dpp * t;
            hds[i] = r.hd + r.dhd * t;
            oLs[i] = r.oL + r.doL * t;
            oRs[i] = r.oR + r.doR * t;
        }
        sideAfterSide<flavour> (left, right, m, g, fbs, pps, hds, oLs, oRs, wetOfL, wetOfR);
    }

    // Ducking and width on the way out, two samples at a time (lanes i and i + 1), then the last.
    // With no ducking and the width at 100 % the wet signal goes out as it stands (mid plus side
    // is each side again, but for the last bit of a double).
    Pair pkL = bothLanes (peakWet[0]), pkR = bothLanes (peakWet[1]);
    const bool asItStands = r.dk == 1.0 && r.ddk == 0.0 && r.wd == 1.0 && r.dwd == 0.0;
    const auto out = [&] (Pair wl, Pair wr, Pair t) {
        if (asItStands)
        {
            pkL = pkL < laneAbs (wl) ? laneAbs (wl) : pkL;
            pkR = pkR < laneAbs (wr) ? laneAbs (wr) : pkR;
            return std::pair<Pair, Pair> { wl, wr };
        }
        const Pair dki = r.dk + r.ddk * t, wdi = r.wd + r.dwd * t;
        const Pair yl = wl * dki, yr = wr * dki;
        const Pair mid = (yl + yr) * 0.5;
        const Pair side = (yl - yr) * 0.5 * wdi;
        const Pair l = mid + side, rr = mid - side;
        // std::max (peak, |x|) on each lane: what is not a number leaves the peak as it is.
        pkL = pkL < laneAbs (l) ? laneAbs (l) : pkL;
        pkR = pkR < laneAbs (rr) ? laneAbs (rr) : pkR;
        return std::pair<Pair, Pair> { l, rr };
    };
    int i = 0;
    for (; i + 2 <= m; i += 2)
    {
        const auto [l, rr] = out (ov::simd::load<Pair> (wetOfL + i), ov::simd::load<Pair> (wetOfR + i),
                                  Pair { (double) (i + 1), (double) (i + 2) });
        ov::simd::store (left + i, l);
        ov::simd::store (right + i, rr);
    }
    if (i < m)
    {
        const auto [l, rr] = out (bothLanes (wetOfL[i]), bothLanes (wetOfR[i]), bothLanes ((double) (i + 1)));
        left[i] = l[0];
        right[i] = rr[0];
    }
    peakWet[0] = std::max (pkL[0], pkL[1]);
    peakWet[1] = std::max (pkR[0], pkR[1]);
}

__attribute__ ((target ("avx2,fma"))) void Engine::tapeSamplesAvx2 (double* __restrict left, double* __restrict right,
                                                                    int m, const Ramps& r) noexcept
{
    samplesHere<flTape> (left, right, m, r);
}

Engine::Targets Engine::targetsFor (int m) noexcept
{
    const double fs = sampleRate;
    Targets t = asked;
    t.m = (double) m;
    if (m != steps.m)
    {
        // Worked out again only when the sub-chunk's length changes.
        steps.m = m;
        steps.k20 = 1.0 - std::exp (-t.m / (fs * 0.02));
        steps.kHold = 1.0 - std::exp (-t.m / (fs * 0.004));
        steps.kGive = 1.0 - std::exp (-t.m / (fs * 0.008));
        steps.kBack = 1.0 - std::exp (-t.m / (fs * 0.12));
        steps.kd = t.m / (fs * 0.7);
        steps.rootKd = std::sqrt (steps.kd);
        steps.fade = t.m / (fs * 0.005);
        steps.wow = twoPi * 0.55 * t.m / fs;
        steps.flutter = twoPi * 6.3 * t.m / fs;
    }
    t.k20 = steps.k20;
    return t;
}

void Engine::readTargets() noexcept
{
    const double fs = sampleRate;
    Targets& t = asked;
    t.mode = choiceOf (q[modeIndex], 2);
    t.flavour = choiceOf (q[flavourIndex], 3);
    t.holdOn = on (q[holdIndex]);
    t.fb = q[feedbackIndex] / 100.0;
    t.pp = t.mode == modePingPong ? 1.0 : 0.0;
    t.hd = t.holdOn ? 1.0 : 0.0;
    t.wd = q[widthIndex] / 100.0;
    t.rate = q[modrateIndex];
    // 5 ms each way at full depth up to 1 Hz, shrinking as 1 / rate above, so the pitch bend stays put.
    t.mod = q[moddepthIndex] > 0.0f ? q[moddepthIndex] / 100.0 * 5.0 / std::max (1.0, t.rate) * fs * 0.001 : 0.0;

    msL = on (q[syncIndex]) ? 60000.0 / bpmNow * quarterNotes[choiceOf (q[divIndex], 5)] : (double) q[timeIndex];
    tlAsked = msL * fs * 0.001;
    trAsked = t.mode == modeDual ? std::exp2 (q[spreadIndex] / 100.0) * msL * fs * 0.001 : tlAsked;
}

bool Engine::changeFlavour (const Targets& t, Ramps& r) noexcept
{
    // A new flavour behind a fade: 5 ms down, the switch with cleared colour and the heads in
    // place at once, 5 ms up.
    bool jump = ! primed;
    if (! primed)
        fl = t.flavour;
    if (t.flavour != fl && fade == 0.0)
    {
        fl = t.flavour;
        clearColour();
        jump = true;
    }
    const double step = steps.fade;
    r.g = fade;
    fade = t.flavour == fl ? std::min (1.0, fade + step) : std::max (0.0, fade - step);
    r.dg = (fade - r.g) / t.m;
    glide = fl == flTape || fl == flAnalog;
    return jump;
}

void Engine::wantDelays() noexcept
{
    const double fs = sampleRate;
    tl = tlAsked;
    tr = trAsked;
    if (! glide)
    {
        tl = std::round (tl);
        tr = std::round (tr);
    }
    // Room left for the modulation.
    const double top = (double) hi - fs * 0.012;
    tl = std::clamp (tl, 2.0, top);
    tr = std::clamp (tr, 2.0, top);
}

void Engine::prime (const Targets& t)
{
    const double fs = sampleRate;
    fb = t.fb;
    pp = t.pp;
    hd = t.hd;
    wd = t.wd;
    modA = t.mod;
    fLow = q[lowcutIndex];
    fHigh = q[highcutIndex];
    fBbd = bbdCut (msL);
    hpC = butterworth (ov::biquadHighPass, fLow, fs);
    lpC = butterworth (ov::biquadLowPass, fHigh, fs);
    bbd = butterworth (ov::biquadLowPass, fBbd, fs);
    primed = true;
}

void Engine::captureHold (bool holdOn) noexcept
{
    // The loop is locked at the length it has when hold comes on.
    if (holdOn && ! holding)
        for (auto& c : ch)
        {
            const long a = std::lround (c.xf > 0.5 ? c.dB : c.dA);
            c.hold = a < 1 ? 1 : (int) std::min ((long) hi, a);
        }
    holding = holdOn;
}

void Engine::glideControls (const Targets& t, Ramps& r) noexcept
{
    glideOver (fb, t.fb, t.k20, 1e-5, t.m, r.fb, r.dfb);
    glideOver (pp, t.pp, t.k20, 1e-4, t.m, r.pp, r.dpp);
    glideOver (hd, t.hd, steps.kHold, 1e-4, t.m, r.hd, r.dhd);
    glideOver (wd, t.wd, t.k20, 1e-5, t.m, r.wd, r.dwd);
    modA += (t.mod - modA) * t.k20;
    if (modA < 1e-9)
        modA = 0.0;
}

void Engine::followCuts (const Targets& t)
{
    const double fs = sampleRate;
    const double lowcut = q[lowcutIndex], highcut = q[highcutIndex];
    double f = fLow + (lowcut - fLow) * t.k20;
    if (std::abs (lowcut - f) < 0.01)
        f = lowcut;
    if (f != fLow)
    {
        fLow = f;
        hpC = butterworth (ov::biquadHighPass, fLow, fs);
    }
    f = fHigh + (highcut - fHigh) * t.k20;
    if (std::abs (highcut - f) < 0.5)
        f = highcut;
    if (f != fHigh)
    {
        fHigh = f;
        lpC = butterworth (ov::biquadLowPass, fHigh, fs);
    }
    hpOn = fLow > 20.5;
    lpOn = fHigh < 19900.0;

    if (fl == flAnalog)
    {
        f = bbdCut ((ch[0].dA + ch[1].dA) * 500.0 / fs);
        if (std::abs (f - fBbd) > 1.0)
        {
            fBbd = f;
            bbd = butterworth (ov::biquadLowPass, fBbd, fs);
        }
    }
}

void Engine::modulate (const Targets& t, Ramps& r) noexcept
{
    const double fs = sampleRate, md = t.m;
    // The two heads' modulation a quarter turn apart.
    ph += twoPi * t.rate * md / fs;
    if (ph > twoPi)
        ph -= twoPi;
    // Without depth no swing (the product would be a zero of either sign).
    double offL = 0.0, offR = 0.0;
    if (modA != 0.0)
    {
        const double turn = ph * (1.0 / twoPi);
        offL = modA * ov::sinOfTurns (turn);
        offR = modA * ov::sinOfTurns (turn + 0.25);
    }

    if (fl == flTape)
    {
        // Wow, flutter and a slow random wander of the tape's speed.
        wowPh += steps.wow;
        if (wowPh > twoPi)
            wowPh -= twoPi;
        flPh += steps.flutter;
        if (flPh > twoPi)
            flPh -= twoPi;
        seed = seed * 1664525u + 1013904223u;
        drift0 = drift0 * (1.0 - steps.kd) + ((double) seed / 2147483648.0 - 1.0) * steps.rootKd * 1.2;
        drift += (drift0 - drift) * md / (fs * 0.15);
        const double wow = std::min (1.0, msL / 200.0) * fs
                           * (0.00072 * (ov::sinOfTurns (wowPh * (1.0 / twoPi)) + 0.5 * drift)
                              + 0.00002 * ov::sinOfTurns (flPh * (1.0 / twoPi)));
        offL += wow;
        offR += wow;
    }

    // Each head's offset ramps from where the last sub-chunk left it.
    const double room = 0.45 * std::min (tl, tr);
    offL = std::clamp (offL, -room, room);
    offR = std::clamp (offR, -room, room);
    r.oL = ch[0].off;
    r.doL = (offL - ch[0].off) / md;
    ch[0].off = offL;
    r.oR = ch[1].off;
    r.doR = (offR - ch[1].off) / md;
    ch[1].off = offR;
}

void Engine::duck (const Targets& t, Ramps& r) noexcept
{
    // Nothing below -50 dB, the full amount from -20 dB up, at most 30 dB.
    double dkT = 1.0;
    if (q[duckIndex] > 0.0f)
    {
        const double envDb = env > 1e-6 ? 20.0 * std::log10 (env) : -120.0;
        const double red = std::clamp ((envDb + 50.0) / 30.0, 0.0, 1.0) * q[duckIndex] / 100.0 * 30.0;
        if (red > 0.0)
            dkT = std::pow (10.0, -red / 20.0);
    }
    // Gives way fast (8 ms), comes back slowly (120 ms).
    glideOver (dk, dkT, dkT < dk ? steps.kGive : steps.kBack, 1e-5, t.m, r.dk, r.ddk);
    duckDb = dk < 1.0 ? -20.0 * std::log10 (std::max (dk, 1e-4)) : 0.0;
}

Engine::Ramps Engine::settle (int m)
{
    const Targets t = targetsFor (m);
    Ramps r;
    const bool jump = changeFlavour (t, r);
    wantDelays();
    if (jump)
    {
        // The heads go straight to their places at the start and under a flavour switch.
        ch[0].dA = ch[0].dB = tl;
        ch[1].dA = ch[1].dB = tr;
        ch[0].xf = ch[1].xf = 0.0;
    }
    if (! primed)
        prime (t);
    captureHold (t.holdOn);
    glideControls (t, r);
    followCuts (t);
    modulate (t, r);
    duck (t, r);
    return r;
}

void Engine::subChunk (double* left, double* right, int m)
{
    const Ramps r = settle (m);
    const int from = w;
    switch (fl)
    {
        case flTape: samples<flTape> (left, right, m, r); break;
        case flAnalog: samples<flAnalog> (left, right, m, r); break;
        case flDiffuse:
            apClear = false;
            samples<flDiffuse> (left, right, m, r);
            break;
        default: samples<flDigital> (left, right, m, r); break;
    }
    noteWrites (from, m);
}

void Engine::repair() noexcept
{
    // Two values at a time, with no branch: each filter memory as ov::flush has it (not finite,
    // or within +-1e-20: 0), each tape, level-follower and DC state as zeroTiny has it (within
    // +-1e-20: 0). Any state that is not a number or has run away then shows in their sum (in
    // whatever order it is taken: only whether it stays within +-1e12 counts).
    const Pair tiny = bothLanes (1e-20), largest = bothLanes (std::numeric_limits<double>::max());
    const auto flushed = [&] (double* z) {
        const Pair v = ov::simd::load<Pair> (z), a = laneAbs (v);
        const Pair kept = (Pair) ((PairBits) v & ((a >= tiny) & (a <= largest)));
        ov::simd::store (z, kept);
        return kept;
    };
    const auto untiny = [&] (double& x, double& y) {
        const Pair v { x, y };
        const Pair kept = (Pair) ((PairBits) v & ~(PairBits) (laneAbs (v) < tiny));
        x = kept[0];
        y = kept[1];
        return kept;
    };
    zeroTiny (env);
    Pair sum = Pair { dk, fb } + Pair { hd, pp } + Pair { wd, modA } + Pair { fade, drift } + Pair { drift0, env };
    for (auto& c : ch)
    {
        sum += Pair { c.dA, c.dB } + Pair { c.off, 0.0 };
        sum += (flushed (c.hp) + flushed (c.lp)) + (flushed (c.a1) + flushed (c.a2));
        sum += untiny (c.t1, c.t2) + untiny (c.env, c.dc);
    }
    const double s = sum[0] + sum[1];
    if (s > -1e12 && s < 1e12)
        return;

    reset();
    for (auto& c : ch)
    {
        c.dA = c.dB = 0.0;
        c.t1 = c.t2 = c.dc = 0.0;
    }
    fb = pp = hd = 0.0;
    wd = 1.0;
    modA = 0.0;
    ph = wowPh = flPh = 0.0;
}

void Engine::takeSettings() noexcept
{
    const uint64_t before = qSerial;
    readParams (params);
    const bool hostTempo = host.hasBpm && std::isfinite (host.bpm) && host.bpm > 0.0;
    const double bpm = hostTempo ? host.bpm : (double) q[tempoIndex];
    // What the values ask stands for as long as they and the tempo do.
    if (! askedKnown || qSerial == 0 || qSerial != before || bpm != bpmNow)
    {
        bpmNow = bpm;
        readTargets();
        askedKnown = true;
    }
    songBpm.store (hostTempo ? host.bpm : 0.0, std::memory_order_relaxed);
    peakIn[0] = peakIn[1] = peakWet[0] = peakWet[1] = peakLim = 0.0;
}

void Engine::run (double* left, double* right, int n)
{
    takeSettings();
    for (int off = 0; off < n; off += 64)
        subChunk (left + off, right + off, std::min (64, n - off));

    letGoOfResidue();
    repair();
    publish();
}

void Engine::publish() noexcept
{
    raise (inL, peakIn[0]);
    raise (inR, peakIn[1]);
    raise (wetL, peakWet[0]);
    raise (wetR, peakWet[1]);
    raise (lim, peakLim);
    // The head that dominates a crossfade.
    const double toMs = 1000.0 / sampleRate;
    tL.store ((float) ((ch[0].xf > 0.5 ? ch[0].dB : ch[0].dA) * toMs), std::memory_order_relaxed);
    tR.store ((float) ((ch[1].xf > 0.5 ? ch[1].dB : ch[1].dA) * toMs), std::memory_order_relaxed);
    flRep.store (fl, std::memory_order_relaxed);
    duckRep.store ((float) duckDb, std::memory_order_relaxed);
}

void Engine::reportExtra (juce::DynamicObject* out)
{
    out->setProperty ("fl", flRep.load (std::memory_order_relaxed));
    out->setProperty ("duck", (double) duckRep.load (std::memory_order_relaxed));
    out->setProperty ("tL", (double) tL.load (std::memory_order_relaxed));
    out->setProperty ("tR", (double) tR.load (std::memory_order_relaxed));
    out->setProperty ("wetL", (double) wetL.exchange (0.0f));
    out->setProperty ("wetR", (double) wetR.exchange (0.0f));
    out->setProperty ("inL", (double) inL.exchange (0.0f));
    out->setProperty ("inR", (double) inR.exchange (0.0f));
    out->setProperty ("lim", (double) lim.exchange (0.0f));
}

} // namespace delay
