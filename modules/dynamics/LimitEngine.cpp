#include "LimitEngine.h"

#include "LimitLayout.h"
#include "dsp/OvAtomicMax.h"
#include "dsp/OvGlide.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace limit
{

namespace
{
// A NaN fails the comparison, so it leaves the meter as it was; raise() behaves the same way.
inline void lower (std::atomic<float>& meter, double v) noexcept
{
    if ((float) v < meter.load (std::memory_order_relaxed))
        meter.store ((float) v, std::memory_order_relaxed);
}

inline void raise (std::atomic<float>& meter, double v) noexcept
{
    ov::raiseAtomicMax (meter, (float) v);
}

inline double reductionDb (float x) noexcept
{
    return 0.0 - 20.0 * std::log10 (std::max ((double) x, 1e-6));
}

inline bool allZero (const double* x, int n) noexcept
{
    return std::all_of (x, x + n, [] (double v) { return v == 0.0; });
}
} // namespace

Engine::Engine() : Processor (limit::paramCount, limit::mixIndex, limit::outIndex, limit::bypassIndex), layout (fullLayout())
{
    // The measure's tables and the oversamplers' are made here, never on the audio thread.
    tpTables();
}

Engine::~Engine() = default;

const float* Engine::readParams (const float* raw) noexcept
{
    // The frame's values are read again only once they may have moved; numbers as they come.
    readFresh (layout, raw, values.data(), valuesSerial, false);
    return values.data();
}

int Engine::latencyFor (const float* raw)
{
    // Also asked from the message thread: its own copy, not the chunk's.
    // Only the three values the delay depends on, each read as readParams reads it.
    const auto value = [&] (int i) { return layout[(size_t) i].orDefault (raw[i]); };
    const Style& st = styles[styleOf (value (styleIndex))];
    return lookSamples (value (lookIndex), sampleRate) + (value (tpIndex) > 0.5f ? TPK : 0) + (st.pre != 0 ? PRE : 0);
}

int Engine::stageMode (const Style& st) const noexcept
{
    // A style without a stage keeps the stage's delay while the stage is still in force.
    return ! preOn ? Clipper::none : (st.pre != 0 ? st.pre : Clipper::delayOnly);
}

void Engine::gainsFor (double* ra, double* rb, int n, double link) noexcept
{
    if (link >= 1.0 && twinGains)
    {
        // Fully linked: while both channels have asked the same since the gain side was
        // cleared, their gain paths are one, and one serves both.
        GainChannel::runLinked (gain[0], gain[1], ra, n, law, t, ra);
        std::copy (ra, ra + n, rb);
    }
    else
    {
        GainChannel::run (gain[0], gain[1], ra, rb, n, law, t, ra, rb);
        twinGains = false;
    }
    t += n;
}

void Engine::clearControl()
{
    for (auto& ch : gain)
        ch.clear (law.S1, law.S2);
    // Both channels have just been given identical state, so one gain path may serve both again.
    // Time goes back to 0 because the cleared windows start at time 0.
    twinGains = true;
    t = 0;
}

void Engine::start()
{
    const double fs = sampleRate;
    RB = 256;
    while (fs * 0.0125 + TPK + 16 > RB)
        RB *= 2;
    RM = RB - 1;

    bL.assign ((size_t) (2 * RB), 0.0);
    bR.assign ((size_t) (2 * RB), 0.0);
    for (auto& ch : gain)
        ch.allocate (RB);

    w = 0;
    t = 0;
    la = 0;
    law = GainLaw {};
    law.RM = RM;
    made = Made {};
    made.follow.holdN = roundAway (fs * 0.01);
    made.follow.dec = 1.0 - std::exp (-1.0 / (fs * 0.03));
    made.follow.eA = 1.0 - std::exp (-1.0 / (fs * 0.002));
    made.follow.eR = 1.0 - std::exp (-1.0 / (fs * 0.06));
    dn = post = -1.0;
    clip.clearFollower();
    tpOn = preOn = false;

    tpL.clear();
    tpR.clear();
    for (auto& r : recent)
        std::fill (std::begin (r), std::end (r), 0.0f);
    AH = 65 + roundAway (fs * 0.0025);
    for (auto& q : top)
    {
        q.allocate (AH);
        q.restart (AH);
    }

    loud.start (fs);
    mL.clear();
    mR.clear();

    clearControl();
    clip.clear();
    quietIn = quietCap;
}

void Engine::reset()
{
    std::fill (bL.begin(), bL.end(), 0.0);
    std::fill (bR.begin(), bR.end(), 0.0);
    w = 0;
    tpL.clear();
    tpR.clear();
    for (auto& r : recent)
        std::fill (std::begin (r), std::end (r), 0.0f);
    for (auto& q : top)
        q.restart (AH);
    clip.clearFollower();
    clip.clear();
    quietIn = quietCap;

    // The settings in force must add up to the delay the frame gives the untouched signal.
    const int lat = appliedLatency;
    const float* p = readParams (params);
    const int wantL = lookSamples (p[lookIndex], sampleRate);
    const bool wantTp = p[tpIndex] > 0.5f;
    const bool wantPre = styles[styleOf (p[styleIndex])].pre != 0;
    if (wantL + TPK * wantTp + PRE * wantPre == lat)
    {
        la = wantL;
        tpOn = wantTp;
        preOn = wantPre;
    }
    else
    {
        if (preOn && lat - PRE < 4)
            preOn = false;
        const int rest = lat - PRE * preOn;
        if (tpOn && rest - TPK < 4)
            tpOn = false;
        la = rest - TPK * tpOn;
    }

    clearControl();
}

void Engine::bringIntoForce (const float* p, const Style& st)
{
    // New look-ahead, true-peak and clipper settings come into force only together with the
    // frame's latency.
    const int wantL = lookSamples (p[lookIndex], sampleRate);
    const bool wantTp = p[tpIndex] > 0.5f;
    const bool wantPre = st.pre != 0;
    if ((wantL != la || wantTp != tpOn || wantPre != preOn) && wantL + TPK * wantTp + PRE * wantPre == appliedLatency)
    {
        la = wantL;
        tpOn = wantTp;
        preOn = wantPre;
        clearControl();
        clip.clear();
    }
}

int Engine::shapeRamp (const float* p, const Style& st)
{
    // The ramp: ATTACK is the share of the look-ahead it uses.
    const float ramp = (float) (la - 2) * p[attackIndex];
    int S = roundAway ((double) ramp / 100.0 + 2.0);
    S = std::max (std::min (S, la), 1);
    int S1 = S, S2 = 1;
    if (st.smooth == 2 && S >= 4)
    {
        S1 = (S + 2) / 2;
        S2 = S + 1 - S1;
    }
    if (S1 != law.S1 || S2 != law.S2)
    {
        for (auto& ch : gain)
            ch.reshape (S1, S2);
        law.S1 = S1;
        law.S2 = S2;
        law.i1 = 1.0 / S1;
        law.i2 = 1.0 / S2;
    }
    law.q = la > S ? la - S : 0;
    law.Wm = S + 2 + (tpOn ? roundAway (sampleRate * 0.0015) : 0);
    return S;
}

void Engine::shapeRelease (const float* p, const Style& st)
{
    const double fs = sampleRate;
    const int styleNow = styleOf (p[styleIndex]);
    if (p[releaseIndex] != made.release || p[autoIndex] != made.autoRelease || styleNow != made.style)
    {
        made.release = p[releaseIndex];
        made.autoRelease = p[autoIndex];
        made.style = styleNow;
        const double tau = p[releaseIndex] / 1000.0 * st.rel;
        law.autoRelease = p[autoIndex] > 0.5f;
        const double tauF = law.autoRelease ? std::max (0.0005, 0.2 * tau) : tau;
        law.lin = st.linear;
        law.aF = 1.0 - std::exp (-1.0 / (fs * tauF));
        law.kF = std::pow (10.0, 6.0 / (tauF * fs) / 20.0);
        law.aX = 1.0 - std::exp (-1.0 / (fs * tauF * 4.0));
        law.aSA = 1.0 - std::exp (-1.0 / (fs * std::min (0.1, std::max (0.01, 0.4 * tau))));
        law.aSR = 1.0 - std::exp (-1.0 / (fs * std::min (8.0, std::max (0.4, 8.0 * tau))));
        made.kLo = st.knee > 0.0 ? std::pow (10.0, -st.knee / 20.0) : 1.0;
    }
}

Engine::Levels Engine::glideLevels (const float* p, int n)
{
    // Drive into the limiter and the output factor, both in ceiling units, glided.
    if (n != made.n)
    {
        made.n = n;
        made.kg = 1.0 - std::exp (-(double) n / (sampleRate * 0.02));
    }
    if (p[gainIndex] != made.gain || p[ceilingIndex] != made.ceiling)
    {
        made.gain = p[gainIndex];
        made.ceiling = p[ceilingIndex];
        made.drive = std::pow (10.0, p[gainIndex] / 20.0);
        made.ceil = std::pow (10.0, p[ceilingIndex] / 20.0);
    }
    const double kg = made.kg;
    const double drive = made.drive;
    const double ceil = made.ceil;
    const double dnT = drive / ceil;
    const double postT = match.load (std::memory_order_relaxed) != 0 ? ceil / drive : ceil;
    if (dn < 0.0)
    {
        dn = dnT;
        post = postT;
    }
    const double dn1 = ov::glideRelative (dn, dnT, kg, 1e-7);
    const double post1 = ov::glideRelative (post, postT, kg, 1e-7);
    const Levels lv { dn, (dn1 - dn) / n, post, (post1 - post) / n };
    dn = dn1;
    post = post1;
    return lv;
}

Engine::Driven Engine::driveAndDelay (const double* L, const double* R, int n, const Levels& lv, int mode, double* yA,
                                      double* yB, double* pA, double* pB) noexcept
{
    const int D = la + TPK * tpOn;
    const ClipFollow& follow = made.follow;
    double dnNow = lv.dnNow;
    const double ddn = lv.ddn;
    double clipLow = 1.0, inMax = 0.0;
    for (int i = 0; i < n; ++i)
    {
        dnNow += ddn;
        double a = L[i] * dnNow;
        double b = R[i] * dnNow;
        inMax = std::max ({ inMax, std::abs (a), std::abs (b) });

        if (mode != Clipper::none)
            clip.step (mode, a, b, follow, clipLow);

        bL[(size_t) w] = bL[(size_t) (w + RB)] = a;
        bR[(size_t) w] = bR[(size_t) (w + RB)] = b;
        const int topAt = w + RB;
        yA[i] = bL[(size_t) (topAt - D)];
        yB[i] = bR[(size_t) (topAt - D)];
        recent[0][topReach + i] = (float) a;
        recent[1][topReach + i] = (float) b;
        pA[i] = std::abs (a);
        pB[i] = std::abs (b);
        w = (w + 1) & RM;
    }
    return { inMax, clipLow };
}

void Engine::truePeaks (double* pA, double* pB, int n, double room) noexcept
{
    if (tpOn)
    {
        // The top of the band, which the measure cannot see, is taken out and added back as a
        // held height.
        float h[PeakF::maxBlock], rest[PeakF::maxBlock];
        double held[PeakF::maxBlock];
        PeakF* const units[2] = { &tpL, &tpR };
        double* const readings[2] = { pA, pB };
        for (int c = 0; c < 2; ++c)
        {
            topBand (recent[c] + topReach, n, h, rest);
            double* pk = readings[c];
            units[c]->run (rest, n, pk);
            for (int i = 0; i < n; ++i)
                held[i] = std::abs ((double) h[i]);
            top[c].pushAll (held, held, n);
            for (int i = 0; i < n; ++i)
                pk[i] = (pk[i] + TOPK * held[i]) * room;
        }
    }
    for (auto& r : recent)
        std::copy (r + n, r + n + topReach, r);
}

void Engine::requests (double* pA, double* pB, int n, const Style& st, double link) const noexcept
{
    const double knee = st.knee;
    const double kLo = made.kLo;
    const double kHi = 1.0 / kLo;
    const auto request = [kLo, kHi, knee] (double pk) {
        if (pk <= kLo)
            return 1.0;
        if (pk >= kHi)
            return 1.0 / pk;
        const double x = 20.0 * std::log10 (pk) + knee;
        return std::pow (10.0, -x * x / (4.0 * knee) / 20.0);
    };

    // Requests: 1 under the knee, ceiling / peak above it, the soft curve between; then linked.
    // Where both channels ask the same, the link changes nothing.
    if (knee > 0.0)
        for (double* pk : { pA, pB })
            for (int i = 0; i < n; ++i)
                pk[i] = request (pk[i]);
    else
        for (double* pk : { pA, pB })
            hardRequests (pk, n);
    if (link >= 1.0)
    {
        // Fully linked: both channels take the smaller request.
        for (int i = 0; i < n; ++i)
            pA[i] = pB[i] = std::min (pA[i], pB[i]);
    }
    else
        for (int i = 0; i < n; ++i)
        {
            const double rl = std::min (pA[i], pB[i]);
            pA[i] += link * (rl - pA[i]);
            pB[i] += link * (rl - pB[i]);
        }
}

void Engine::settleChunk()
{
    if (clip.pk > -1e-20 && clip.pk < 1e-20)
        clip.pk = 0.0;
    if (clip.env > -1e-20 && clip.env < 1e-20)
        clip.env = 0.0;

    double sum = clip.pk + clip.env + tpL.pa + tpL.pb + tpR.pa + tpR.pb + clip.tPrev;
    for (const auto& c : gain)
    {
        const auto& ch = c.followsLeft ? gain[0] : c;
        sum += ch.e + ch.slow + ch.s1 + ch.s2;
    }
    if (! (sum > -1e12 && sum < 1e12))
    {
        reset();
        dn = -1.0;
    }
}

void Engine::run (double* L, double* R, int n)
{
    const float* p = readParams (params);
    const Style& st = styles[styleOf (p[styleIndex])];
    bringIntoForce (p, st);
    const int S = shapeRamp (p, st);

    // The values below are remade only when what they are made from changes (the same formulas
    // on the same values give the same numbers), so a block with settled settings costs no
    // exponentials.
    if (S != made.S || tpOn != made.tp)
    {
        made.S = S;
        made.tp = tpOn;
        made.room = tpOn ? std::pow (10.0, (0.05 + 0.35 / S) / 20.0) : 1.0;
    }
    shapeRelease (p, st);
    const Levels lv = glideLevels (p, n);
    const double link = p[linkIndex] / 100.0;

    // First the drive, the clipper stage and the look-ahead rings, sample by sample; then the
    // true-peak readings of the whole chunk at once; then the gains.
    double yA[Peak::maxBlock], yB[Peak::maxBlock], pA[Peak::maxBlock], pB[Peak::maxBlock];
    const Driven dv = driveAndDelay (L, R, n, lv, stageMode (st), yA, yB, pA, pB);
    truePeaks (pA, pB, n, made.room);
    requests (pA, pB, n, st, link);
    gainsFor (pA, pB, n, link);
    gainResting = false;

    double grLow = 1.0;
    double postAt[Peak::maxBlock];
    double postNow = lv.postNow;
    for (int i = 0; i < n; ++i)
        postAt[i] = postNow += lv.dpost;
    const int saf = applyGains (yA, yB, pA, pB, postAt, n, L, R, grLow);
    settleChunk();

    quietIn = dv.inMax == 0.0 ? std::min (quietIn + n, quietCap) : 0;

    lower (grMin, grLow);
    lower (clipMin, dv.clipLow);
    raise (inLvl, dv.inMax * made.ceil);
    safety.fetch_add (saf, std::memory_order_relaxed);
}

void Engine::afterOutput (float* L, float* R, int n)
{
    if (resetMeter.exchange (0) != 0)
        loud.clearLoudness();

    // The frame hands a mono bus's one channel as both.
    loud.add (L, R != L ? R : nullptr, n);
    double peak = std::max (mL.runMax (L, n), mR.runMax (R, n));

    loud.scrub();
    if (! (peak >= 0.0 && peak < 1e9))
    {
        mL.clear();
        mR.clear();
        peak = 0.0;
    }

    raise (tpk, peak);
    lufsM.store ((float) loud.lufsM, std::memory_order_relaxed);
    lufsS.store ((float) loud.lufsS, std::memory_order_relaxed);
    lufsI.store ((float) loud.lufsI, std::memory_order_relaxed);
}

bool Engine::settled()
{
    // The glides first: they are where the gain side stands still.
    const double dnT = made.drive / made.ceil;
    const double postT = match.load (std::memory_order_relaxed) != 0 ? made.ceil / made.drive : made.ceil;
    if (! (dn == dnT && post == postT && quietIn >= Clipper::quietReach))
        return false;

    // The gain side need not be at rest: asleep it goes on as silence drives it (see slept).
    // The signal path and the meters hold nothing but silence.
    if (! (clip.atRest (stageMode (styles[styleOf (values[styleIndex])])) && allZero (bL.data(), RB) && allZero (bR.data(), RB)))
        return false;
    for (const auto& r : recent)
        if (! std::all_of (r, r + topReach, [] (float v) { return v == 0.0f; }))
            return false;
    if (tpOn && ! (tpL.atRest() && tpR.atRest() && top[0].atRest() && top[1].atRest()))
        return false;
    return mL.atRest() && mR.atRest() && loud.filtersAtRest();
}

bool Engine::gainAtRest() const noexcept
{
    for (const auto& c : gain)
        if (! (c.followsLeft ? gain[0] : c).atRest (law))
            return false;
    return true;
}

void Engine::slept (int n)
{
    // Silence in a silent signal path asks for no reduction at every sample. Until the gain side
    // is back at rest (the slow follower can take many seconds) it runs on those requests as in
    // run, meter included; at rest they change nothing, and its time and its rings' positions
    // stand still: every value they index is the same.
    if (! gainResting)
    {
        double ra[chunkSize], rb[chunkSize];
        std::fill (ra, ra + n, 1.0);
        std::fill (rb, rb + n, 1.0);
        gainsFor (ra, rb, n, values[linkIndex] / 100.0);
        double low = 1.0;
        for (int i = 0; i < n; ++i)
            low = std::min ({ low, ra[i], rb[i] });
        lower (grMin, low);
        gainResting = gainAtRest();
    }

    // The output factor still follows the gain-match switch, which is no parameter and wakes
    // nothing.
    if (n != made.n)
    {
        made.n = n;
        made.kg = 1.0 - std::exp (-(double) n / (sampleRate * 0.02));
    }
    const double postT = match.load (std::memory_order_relaxed) != 0 ? made.ceil / made.drive : made.ceil;
    post = ov::glideRelative (post, postT, made.kg, 1e-7);

    // The meter keeps its clock on the silence that leaves.
    if (resetMeter.exchange (0) != 0)
        loud.clearLoudness();
    loud.addSilence (n);
    lufsM.store ((float) loud.lufsM, std::memory_order_relaxed);
    lufsS.store ((float) loud.lufsS, std::memory_order_relaxed);
    lufsI.store ((float) loud.lufsI, std::memory_order_relaxed);
}

// Peak-type meters are swapped back to their resting value, 1 for gains and 0 for levels, so each
// report covers the time since the last one. Loudness and the clamp count are only read, and the
// count keeps adding up.
void Engine::reportExtra (juce::DynamicObject* out)
{
    out->setProperty ("gr", reductionDb (grMin.exchange (1.0f)));
    out->setProperty ("clip", reductionDb (clipMin.exchange (1.0f)));
    out->setProperty ("inLvl", (double) inLvl.exchange (0.0f));
    out->setProperty ("tpk", (double) tpk.exchange (0.0f));
    out->setProperty ("lufsM", (double) lufsM.load (std::memory_order_relaxed));
    out->setProperty ("lufsS", (double) lufsS.load (std::memory_order_relaxed));
    out->setProperty ("lufsI", (double) lufsI.load (std::memory_order_relaxed));
    out->setProperty ("safety", safety.load (std::memory_order_relaxed));
}

void Engine::set (const juce::String& key, const juce::var& value)
{
    if (key == "match")
        match.store ((bool) value ? 1 : 0);
}

// Only raises a flag; afterOutput() does the clearing, so the loudness state is not changed from
// here.
void Engine::onMessage (const juce::var& msg)
{
    if (msg.getProperty ("type", {}).toString() == "resetMeter")
        resetMeter.exchange (1);
}

} // namespace limit
