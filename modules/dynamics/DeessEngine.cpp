#include "DeessEngine.h"

#include "DeessLayout.h"
#include "dsp/OvFastLog.h"
#include "dsp/OvGlide.h"
#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cmath>

// Quads never cross a call in the chunk loop: every function that takes one is inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace deess
{

namespace
{
using ov::glide;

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

constexpr double dbPerOctave = 3.0102999566398120; // 10 log10 2
constexpr double octavesPerDb = Engine::perDb / 0.6931471805599453; // the reduction's dB as octaves of gain

/** Powers (each doubled, plus 1e-12) as dB. */
inline Pair dbOf (Pair power) noexcept
{
    return dbPerOctave * ov::log2Of (power);
}

constexpr double floorPower = 1e-12; // what every power reading adds: -120 dB
constexpr double floorDb = -120.0;

/** A band whose power lies under the readings' floor holds nothing to call sibilance. */
inline bool heard (double bandPower) noexcept
{
    return 2.0 * bandPower >= floorPower;
}

/** A reading from the band's and the whole signal's power in dB (`heard`: of the band). */
inline double readingOf (double band, double full, bool relative, bool bandHeard) noexcept
{
    // A sine in the middle of the band reads its peak level.
    double l = band;
    if (relative)
    {
        // In silence the band and the whole signal sit on the same floor and would compare as
        // equal, as if there were nothing but sibilance.
        if (! bandHeard)
            return floorDb;
        double r = std::min (0.0, l - full);
        if (l < -70.0)
            r += l + 70.0; // nothing worth calling sibilance down there
        l = r;
    }
    return l;
}

/** The highest reading of a chunk of silence with nothing in the band, from the lowest power
    of the whole signal in it. */
inline double quietReading (Pair fullPowerLow, bool relative) noexcept
{
    const Pair bandDb = dbOf (Pair {} + (2.0 * 0.0 + floorPower)), fullDb = dbOf (fullPowerLow);
    return std::max (readingOf (bandDb[0], fullDb[0], relative, false), readingOf (bandDb[1], fullDb[1], relative, false));
}

inline bool still (const Section& s) noexcept
{
    return s.x1[0] == 0.0 && s.x1[1] == 0.0 && s.x2[0] == 0.0 && s.x2[1] == 0.0
           && s.y1[0] == 0.0 && s.y1[1] == 0.0 && s.y2[0] == 0.0 && s.y2[1] == 0.0;
}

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
        c.allocate (size);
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
        c.restart (1);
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

void Engine::holdFor (int W) noexcept
{
    for (auto& c : held)
        if (c.length() != W + 1)
            c.restart (W + 1);
}

bool Engine::runSilent (Channels& k, const double* L, const double* R, int n, int W, double thrLow, double aDet,
                        double aFull, double aRel, bool relative, double& rMax, double& dMax) noexcept
{
    for (const auto& c : held)
        if (W > 0 && c.largest() != 0.0)
            return false;
    if (k.band[0] != 0.0 || k.band[1] != 0.0)
        return false;
    for (const Section* sec : sectionsOf (k))
        if (! still (*sec))
            return false;
    if (! (ov::silentBlock (L, n) && ov::silentBlock (R, n) && ov::silentBlock (dryL, n) && ov::silentBlock (dryR, n)))
        return false;

    // Nothing reaches the band, whose power stays at its floor; the whole signal's level only
    // falls or follows its fast reading down, and the reading is highest where it is lowest.
    Pair fullS = k.fullS, full = k.full, red = k.red, fpLow { HUGE_VAL, HUGE_VAL };
    double top = 0.0;
    for (int i = 0; i < n; ++i)
    {
        fullS += aDet * (0.0 - fullS);
        full = fullS > full ? fullS : full + aFull * (fullS - full);
        const Pair fp = 2.0 * full + 1e-12;
        fpLow = fp < fpLow ? fp : fpLow;
        red += aRel * (0.0 - red);
        top = std::max (top, std::max (red[0], red[1]));
    }
    const double l = quietReading (fpLow, relative);
    if (! (l < thrLow - 1e-6))
        return false;

    for (int i = 0; i < n; ++i)
        spectrum.push (0.0);
    k.fullS = fullS;
    k.full = full;
    k.red = red;
    rMax = std::max (rMax, top);
    if (l > dMax)
        dMax = l;
    if (W > 0)
    {
        // Every request was zero, and so is everything the holds still keep.
        for (auto& c : held)
            c.restart (W + 1);
    }
    return true;
}

void Engine::run (double* L, double* R, int n)
{
    chunk (L, R, n);
}

Engine::Targets Engine::targets() const noexcept
{
    Targets to;
    const int mode = choiceOf (params[modeIndex]);
    to.split = mode == 1 ? 1.0 : 0.0;
    to.bell = mode == 2 ? 1.0 : 0.0;
    const int listen = listenMode.load (std::memory_order_relaxed);
    to.cut = listen == 1 ? 1.0 : 0.0;
    to.bandOn = listen == 2 ? 1.0 : 0.0;
    to.freq = param (freqIndex);
    to.width = param (widthIndex);
    to.thr = param (thrIndex);
    to.range = param (rangeIndex);
    return to;
}

bool Engine::moveDesign (const Targets& to, double kb)
{
    // The frequency glides geometrically.
    if (! (to.freq == logFreqOf) || logFreqOf == 0.0)
    {
        logFreqOf = to.freq;
        logOf = std::log (to.freq);
    }
    lf = glide (lf, logOf, kb, 1e-4);
    w = glide (w, to.width, kb, 1e-4);
    if (! (lf != lfUsed || w != wUsed || ! designed))
        return false;

    const Design fresh = Design::make (std::exp (lf), w, sampleRate);
    lfUsed = lf;
    wUsed = w;
    const bool moving = designed;
    prevDesign = designed ? design : fresh;
    design = fresh;
    designed = true;
    return moving;
}

Engine::Glides Engine::glideOn (const Targets& to, double kb, int n) noexcept
{
    Glides g;
    g.thr = { thr, thr = glide (thr, to.thr, kb, 0.001) };
    g.rng = { range, range = glide (range, to.range, kb, 0.001) };
    g.sp = { sp, sp = glide (sp, to.split, kb, 1e-4) };
    g.bl = { bl, bl = glide (bl, to.bell, kb, 1e-4) };
    g.lc = { lc, lc = glide (lc, to.cut, kb, 1e-4) };
    g.lb = { lb, lb = glide (lb, to.bandOn, kb, 1e-4) };
    g.by = { bypassNow(), bypassAfter (n) };
    return g;
}

Engine::Rates Engine::rates() const noexcept
{
    const double fs = sampleRate;
    Rates r;
    r.relative = choiceOf (params[detectIndex]) == 0;
    r.link = param (linkIndex) / 100.0;
    r.aDet = 1.0 - std::exp (-1.0 / (fs * 0.001));
    r.aFull = 1.0 - std::exp (-1.0 / (fs * 0.05));
    r.aAtt = 1.0 - std::exp (-1.0 / (fs * 0.0005));
    r.aRel = 1.0 - std::exp (-1.0 / (param (relIndex) * fs / 1000.0));
    return r;
}

namespace
{
/** Each channel's reduction request for one sample, from the band's and the whole signal's power
    in dB, linked; the highest reading goes into dMax. */
inline __attribute__ ((always_inline)) void request (double* target, Pair bandDb, Pair fullDb, Pair band, bool relative,
                                                     double thrNow, double rngNow, double link, double& dMax) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const double l = readingOf (bandDb[c], fullDb[c], relative, heard (band[c]));
        if (l > dMax)
            dMax = l;

        const double over = l - thrNow;
        double want = over <= 0.0 ? 0.0 : over < Engine::KNEE ? over * over / (2.0 * Engine::KNEE) : over - Engine::KNEE / 2.0;
        target[c] = std::min (want, rngNow);
    }

    const double m = std::max (target[0], target[1]);
    target[0] += link * (m - target[0]);
    target[1] += link * (m - target[1]);
}

/** One sample of the sound of both channels, from the delayed input xd, the crossover's bands lo
    and hi, the bell's band b, the side-chain band s and the gain g: the chunk sample and the dry
    sample. */
struct Voiced
{
    Pair fin, dry;
};

inline __attribute__ ((always_inline)) Voiced voice (Pair xd, Pair lo, Pair hi, Pair b, Pair s, Pair g, double spT,
                                                     double blT, double lcT, double lbT, double byT) noexcept
{
    const double wd = 1.0 - spT - blT;
    const Pair ref = xd + spT * (lo + hi - xd); // nothing taken off
    const Pair out = wd * xd * g + spT * (lo + g * hi) + blT * (xd - (1.0 - g) * b);
    const Pair fin = out + lcT * (ref - out - out) + lbT * (s - out);
    // While listening MIX has nothing to blend with; bypassed, the untouched input.
    const Pair dref = ref + (lcT + lbT) * (fin - ref);
    return { fin, dref + byT * (xd - dref) };
}
} // namespace

void Engine::chunk (double* L, double* R, int n) noexcept
{
    // 1.-5. The chunk's values, the design and the glides.
    const double kb = glideFactor (n);
    const Targets to = targets();
    if (! init)
    {
        init = true;
        lf = std::log (to.freq);
        w = to.width;
        thr = to.thr;
        range = to.range;
        sp = to.split;
        bl = to.bell;
        lc = to.cut;
        lb = to.bandOn;
    }
    const bool moving = moveDesign (to, kb);
    const Glides gl = glideOn (to, kb, n);

    // 6.-8. The detector's rates, the look-ahead in use, the block meters.
    // The rates follow the parameters (and the rate, which moves only with a prepare, and so the count).
    if (ratesSerial != paramsSerial())
    {
        ratesOf = rates();
        ratesSerial = paramsSerial();
    }
    const Rates rt = ratesOf;
    const int W = std::min (appliedLatency, hmask - 1);
    double rMax = 0.0, dMax = -120.0;

    // The chunk runs on a local copy of the state and of the design, which nothing else can reach.
    Channels k = ch;
    const Design steady = design;
    const DesignLanes steadyLanes = DesignLanes::of (steady);
    DesignLanes blended;
    const Pair att { rt.aAtt, rt.aAtt }, rel { rt.aRel, rt.aRel };
    if (W > 0)
        holdFor (W);
    const bool silent = runSilent (k, L, R, n, W, std::min (gl.thr.from, gl.thr.to), rt.aDet, rt.aFull, rt.aRel,
                                   rt.relative, rMax, dMax);
    // The sections that take one input run side by side.
    SectionPair h1bp = SectionPair::of (k.h1, k.bp), lohi1 = SectionPair::of (k.l1, k.g1),
                lohi2 = SectionPair::of (k.l2, k.g2);
    // 9. Each sample, in passes over the chunk, each of which carries little from one sample to
    // the next, so that neighbouring samples overlap: the detector's band, the bell's band and
    // the levels; the readings in dB; the requests, held, and the reduction; its gains; the sound.
    const int m = silent ? 0 : n;
    const auto timeOf = [n] (int i) { return (double) (i + 1) / (double) n; };
    for (int i = 0; i < m; ++i)
    {
        const double t = timeOf (i);
        const DesignLanes& d = moving ? (blended = DesignLanes::of (Design::between (prevDesign, steady, t))) : steadyLanes;
        if (moving)
            pass.lohi[i] = d.lohi;

        spectrum.push ((L[i] + R[i]) * 0.5);

        // The side-chain band and the whole signal's level, which rises at once and falls slowly,
        // so a soft sibilant after a loud vowel is judged against the vowel.
        const Pair x { L[i], R[i] };
        const Pair xd { dryL[i], dryR[i] };
        const Quad firsts = h1bp.run (d.h1bp, join (x, xd));
        const Pair s = k.lp.run (d.lp, k.h2.run (d.h2, firstOf (firsts))) * d.norm;
        pass.side[i] = s;
        pass.bell[i] = secondOf (firsts);
        k.band += rt.aDet * (s * s - k.band);
        k.fullS += rt.aDet * (x * x - k.fullS);
        k.full = k.fullS > k.full ? k.fullS : k.full + rt.aFull * (k.fullS - k.full);
        pass.band[i] = k.band;
        pass.level[i] = join (2.0 * k.band + 1e-12, 2.0 * k.full + 1e-12);
    }
    for (int i = 0; i < m; ++i)
        pass.level[i] = dbPerOctave * ov::log2Of (pass.level[i]);
    for (int i = 0; i < m; ++i)
    {
        // The readings and what they ask for, linked; held for the look-ahead.
        const double t = timeOf (i);
        double target[2];
        request (target, firstOf (pass.level[i]), secondOf (pass.level[i]), pass.band[i], rt.relative, gl.thr.at (t),
                 gl.rng.at (t), rt.link, dMax);
        if (W > 0)
        {
            target[0] = held[0].push (target[0]);
            target[1] = held[1].push (target[1]);
        }

        // The reduction.
        const Pair want { target[0], target[1] };
        k.red += (want > k.red ? att : rel) * (want - k.red);
        pass.gain[i] = k.red;
        rMax = std::max (rMax, std::max (k.red[0], k.red[1]));
    }
    for (int i = 0; i < m; ++i)
    {
        const Pair red = pass.gain[i], e = ov::exp2Of (red * -octavesPerDb), one { 1.0, 1.0 };
        pass.gain[i] = red > 1e-4 ? e : one;
    }
    for (int i = 0; i < m; ++i)
    {
        // The sound.
        const double t = timeOf (i);
        const QuadCoeffs& lohi = moving ? pass.lohi[i] : steadyLanes.lohi;
        const Pair xd { dryL[i], dryR[i] };
        const Quad sides = lohi2.run (lohi, lohi1.run (lohi, join (xd, xd)));
        const Voiced v = voice (xd, firstOf (sides), secondOf (sides), pass.bell[i], pass.side[i], pass.gain[i],
                                gl.sp.at (t), gl.bl.at (t), gl.lc.at (t), gl.lb.at (t), gl.by.at (t));
        dryL[i] = v.dry[0];
        dryR[i] = v.dry[1];
        L[i] = v.fin[0];
        R[i] = v.fin[1];
    }

    h1bp.into (k.h1, k.bp);
    lohi1.into (k.l1, k.g1);
    lohi2.into (k.l2, k.g2);
    finishChunk (k, W, moving, rMax, dMax);
}

void Engine::finishChunk (Channels& k, int W, bool moving, double rMax, double dMax) noexcept
{
    // 10. Without a look-ahead the hold restarts.
    if (W == 0)
        for (auto& c : held)
            if (c.length() != 1)
                c.restart (1);

    // 11.-13. Repairs; the design the chunk arrived at.
    for (Pair* v : levelsOf (k))
        for (int c = 0; c < 2; ++c)
        {
            double value = (*v)[c];
            scrubLevel (value);
            (*v)[c] = value;
        }
    for (Section* sec : sectionsOf (k))
        sec->scrub();
    ch = k;
    if (moving)
        prevDesign = design;

    // 14. Meters.
    raise (redPk, (float) rMax);
    if (! std::isnan (dMax))
        raise (detPk, (float) dMax);
    redL.store ((float) ch.red[0], std::memory_order_relaxed);
    redR.store ((float) ch.red[1], std::memory_order_relaxed);
    spectrum.publish();
}

bool Engine::settled()
{
    // At rest on silence: the levels have died away, the filters are still, the hold keeps
    // nothing, every glide but listening's has arrived (the design with it), and the spectrum's
    // ring holds only silence. Silence then moves only the listen glides and reads the same on
    // the detector meter every chunk.
    const Targets to = targets();
    if (! designed || lf != std::log (to.freq) || lfUsed != lf || w != to.width || wUsed != w || thr != to.thr
        || range != to.range || sp != to.split || bl != to.bell)
        return false;
    for (const Pair* v : levelsOf (ch))
        if ((*v)[0] != 0.0 || (*v)[1] != 0.0)
            return false;
    for (const Section* sec : sectionsOf (ch))
        if (! still (*sec))
            return false;
    for (const auto& c : held)
        if (c.largest() != 0.0)
            return false;
    // Last: the ring is read only once all the rest holds.
    if (! spectrum.silent())
        return false;
    quietDet = std::max (-120.0, quietReading (Pair {} + floorPower, choiceOf (params[detectIndex]) == 0));
    return true;
}

void Engine::slept (int n)
{
    const Targets to = targets();
    if (lc != to.cut || lb != to.bandOn)
    {
        const double kb = glideFactor (n);
        lc = glide (lc, to.cut, kb, 1e-4);
        lb = glide (lb, to.bandOn, kb, 1e-4);
    }
    if (! std::isnan (quietDet))
        raise (detPk, (float) quietDet);
}

void Engine::reportExtra (juce::DynamicObject* out)
{
    out->setProperty ("reduction", (double) redPk.exchange (0.0f));
    out->setProperty ("det", (double) detPk.exchange (-120.0f));
    out->setProperty ("redL", (double) redL.load());
    out->setProperty ("redR", (double) redR.load());
    float bands[BandMeter::bandCount];
    if (spectrum.bandsInto (bands))
        out->setProperty ("spec", ov::toVarArray (bands, BandMeter::bandCount));
}

} // namespace deess
