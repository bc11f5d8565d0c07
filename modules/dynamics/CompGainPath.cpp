// The compressor's gain path: time constants, a chunk through one configuration, and the colour stage.

#include "CompBatch.h"
#include "CompEngine.h"
#include "CompLayout.h"
#include "dsp/OvVectorAccess.h"

#include <algorithm>
#include <cmath>

namespace comp
{

Settings Engine::settingsFor (int model, const float* params, double ratio) const
{
    const Model& M = models[std::clamp (model, 0, modelCount - 1)];
    auto coef = [this] (double ms) { return 1.0 - std::exp (-1.0 / (std::max (ms, 0.001) * 0.001 * sampleRate)); };

    Settings s;
    s.model = &M;
    s.index = (int) (&M - models);
    s.aA = coef (std::max (M.minAttack, (double) params[attIndex] * M.attack));
    if (M.feedback)
        s.aA = std::min (s.aA, 1.6 / ratio);
    const bool autoRel = params[autoRelIndex] > 0.5f;
    const double relMs = (double) params[relIndex] * M.release * (autoRel ? 0.3 + 1.7 * mem : 1.0);
    s.aR = coef (M.twoStage ? 0.35 * relMs : relMs);
    s.aRslow = coef ((4.0 + 8.0 * mem) * relMs);
    s.amount = M.amount;
    s.rt = M.amount > 0.0 ? std::sqrt (M.amount) : 1.0;
    return s;
}

Settings Engine::rampSettings (Variant& v, const float* params, double ratio) const
{
    Settings s = settingsFor (v.model, params, ratio);
    const float att = params[attIndex], rel = params[relIndex], autoRel = params[autoRelIndex];
    // A value that is not a number never compares equal, so it counts as changed.
    const bool moved = v.model != v.lastModel || ! (att == v.lastAtt) || ! (rel == v.lastRel) || ! (autoRel == v.lastAutoRel);
    const double aA = s.aA, aR = s.aR, aRslow = s.aRslow;
    if (moved)
    {
        if (v.prevA >= 0.0)
        {
            s.aA = v.prevA;
            s.dA = aA - v.prevA;
        }
        if (v.prevR >= 0.0)
        {
            s.aR = v.prevR;
            s.dR = aR - v.prevR;
        }
        if (v.prevRslow >= 0.0)
        {
            s.aRslow = v.prevRslow;
            s.dRslow = aRslow - v.prevRslow;
        }
    }
    v.prevA = aA;
    v.prevR = aR;
    v.prevRslow = aRslow;
    v.lastModel = v.model;
    v.lastAtt = att;
    v.lastRel = rel;
    v.lastAutoRel = autoRel;
    return s;
}

namespace
{
constexpr double perDB2 = 1.0 / DB2; // dB to the base-2 log of the gain

#if defined(__x86_64__)
const bool fused = ov::simd::hasFusedAvx2();
#else
const bool fused = false;
#endif

/** The chunk's output: dry and wet mixed, the level, and the listen blend toward the key. */
template <typename ChunkT>
void mixChunk (const ChunkT& c, const float* dL, const float* dR, int dryLead, int count, const Lanes* keys,
               Lanes* out) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const int mi = (c.dpos + i - dryLead) & Engine::delayMask;
        const Lanes dry { (double) dL[mi], (double) dR[mi] };
        Lanes o = dry + c.wet[i] * (out[i] * c.level[i] - dry);
        if (c.listen[i] > 0.0)
            o += c.listen[i] * (keys[i] - o);
        out[i] = o;
    }
}

/** The detector and smoothing values of both channels, kept when the chunk is done. */
void keepState (Channel& L, Channel& R, Lanes g, Lanes gSlow, Lanes ms, Lanes z1, Lanes z2) noexcept
{
    L.g = g[0];
    R.g = g[1];
    L.gSlow = gSlow[0];
    R.gSlow = gSlow[1];
    L.ms = ms[0];
    R.ms = ms[1];
    L.z1 = z1[0];
    R.z1 = z1[1];
    L.z2 = z2[0];
    R.z2 = z2[1];
}
} // namespace

void Engine::runVariant (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept
{
    const Model& M = *s.model;
    // One loop per kind of circuit, so that each runs only the steps it has. A feedback circuit
    // has no look-ahead (its configuration's look is 0).
    const int kind = (M.rms ? 4 : 0) + (v.look > 0 ? 2 : 0) + (v.colour ? 1 : 0);
    if (M.feedback)
    {
        switch ((kind & 5) + (fused ? 8 : 0))
        {
            case 0: runFeedbackVariant<false, false> (v, s, c, count, out, both); break;
            case 1: runFeedbackVariant<false, true> (v, s, c, count, out, both); break;
            case 4: runFeedbackVariant<true, false> (v, s, c, count, out, both); break;
            case 5: runFeedbackVariant<true, true> (v, s, c, count, out, both); break;
            case 8: runFeedbackVariantFma<false, false> (v, s, c, count, out, both); break;
            case 9: runFeedbackVariantFma<false, true> (v, s, c, count, out, both); break;
            case 12: runFeedbackVariantFma<true, false> (v, s, c, count, out, both); break;
            default: runFeedbackVariantFma<true, true> (v, s, c, count, out, both); break;
        }
        return;
    }
    switch (kind + (fused ? 8 : 0))
    {
        case 0: runVariantInPasses<false, false, false> (v, s, c, count, out, both); break;
        case 1: runVariantInPasses<false, false, true> (v, s, c, count, out, both); break;
        case 2: runVariantInPasses<false, true, false> (v, s, c, count, out, both); break;
        case 3: runVariantInPasses<false, true, true> (v, s, c, count, out, both); break;
        case 4: runVariantInPasses<true, false, false> (v, s, c, count, out, both); break;
        case 5: runVariantInPasses<true, false, true> (v, s, c, count, out, both); break;
        case 6: runVariantInPasses<true, true, false> (v, s, c, count, out, both); break;
        case 7: runVariantInPasses<true, true, true> (v, s, c, count, out, both); break;
        case 8: runVariantInPassesFma<false, false, false> (v, s, c, count, out, both); break;
        case 9: runVariantInPassesFma<false, false, true> (v, s, c, count, out, both); break;
        case 10: runVariantInPassesFma<false, true, false> (v, s, c, count, out, both); break;
        case 11: runVariantInPassesFma<false, true, true> (v, s, c, count, out, both); break;
        case 12: runVariantInPassesFma<true, false, false> (v, s, c, count, out, both); break;
        case 13: runVariantInPassesFma<true, false, true> (v, s, c, count, out, both); break;
        case 14: runVariantInPassesFma<true, true, false> (v, s, c, count, out, both); break;
        default: runVariantInPassesFma<true, true, true> (v, s, c, count, out, both); break;
    }
}

namespace
{
#define COMP_INLINE inline __attribute__ ((always_inline))

/** Attack and release on the gain in dB toward the target gt at ramp point u, the two stages and
    the link: returns the gain applied, its deepest channel in `deepest`. */
COMP_INLINE Lanes smoothGain (Lanes& g, Lanes& gSlow, const Lanes& gt, double u, const Settings& s, bool twoStage,
                              double linkAmount, double& deepest) noexcept
{
    const double a = s.aA + s.dA * u, r = s.aR + s.dR * u, rs = s.aRslow + s.dRslow * u;
    g += (gt - g) * (gt < g ? lanes (a) : lanes (r));
    gSlow += (gt - gSlow) * (gt < gSlow ? lanes (a) : lanes (rs));

    Lanes ga = twoStage ? 0.55 * g + 0.45 * gSlow : g;
    deepest = std::min (ga[0], ga[1]);
    ga += linkAmount * (deepest - ga);
    return ga;
}

/** The side chain's high-pass (coefficients b0 b1 b2 a1 a2 in sc) on one key, memories z1, z2. */
COMP_INLINE Lanes sideChainStep (const double* sc, Lanes key, Lanes& z1, Lanes& z2) noexcept
{
    const double b0 = sc[0], b1 = sc[1], b2 = sc[2], a1 = sc[3], a2 = sc[4];
    const Lanes y = b0 * key + z1;
    z1 = b1 * key - a1 * y + z2;
    z2 = b2 * key - a2 * y;
    return y;
}

/** For the peak circuit without a side-chain filter, each input's peak level |x| + 1e-6, as its
    base-2 log, and DB2 k / ln 2 with k = 1e-6 / level (the level's floor term). */
COMP_INLINE void inputLevels (const Lanes* x, int count, double* levels, double* ks) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const Lanes level = absOf (x[i]) + 1e-6;
        const Lanes k = (DB2 * 1e-6 * 1.4426950408889634) / level;
        levels[2 * i] = level[0];
        levels[2 * i + 1] = level[1];
        ks[2 * i] = k[0];
        ks[2 * i + 1] = k[1];
    }
    logsOfTwo (levels, levels, 2 * count);
}

/** The keys the feedback circuit read and their power, from the base-2 logs of its own gain
    factors (made into the factors in place) all at once; prevOut is the key of the next sample. */
COMP_INLINE void keysOfGains (const Lanes* x, int count, double* own, Lanes* keys, Lanes& ms, Lanes& prevOut,
                              double aRms) noexcept
{
    powersOfTwo (own, own, 2 * count);
    for (int i = 0; i < count; ++i)
    {
        keys[i] = prevOut;
        ms += (prevOut * prevOut - ms) * aRms;
        prevOut = x[i] * Lanes { own[2 * i], own[2 * i + 1] };
    }
}

#undef COMP_INLINE
} // namespace

template <bool rms, bool colour>
inline __attribute__ ((always_inline)) void Engine::feedbackLoop (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept
{
    // The level is read after the gain element, so each sample waits for the one before.
    const Model& M = *s.model;
    Channel& L = v.ch[0];
    Channel& R = v.ch[1];

    // Both channels' detector state side by side while the chunk runs.
    Lanes g { L.g, R.g }, gSlow { L.gSlow, R.gSlow }, ms { L.ms, R.ms };
    Lanes z1 { L.z1, R.z1 }, z2 { L.z2, R.z2 }, prevOut { L.prevOut, R.prevOut };

    TargetCurve curve;
    curve.rms = rms;
    curve.progressive = false; // a feedback circuit's ratio is its own
    curve.threshold = c.threshold;
    curve.knee = std::max (c.knee, M.minKnee);
    curve.floorGain = -c.range;
    curve.ratio = c.ratio;
    curve.slope = c.ratio - 1.0; // solved so the ratio keeps its meaning on the level after the gain
    const bool twoStage = M.twoStage;
    const int lead = v.look, dryLead = v.look + (v.colour ? COLOUR_LATENCY : 0);
    const float* dL = delay[0].data();
    const float* dR = delay[1].data();
    Lanes keys[chunkSize];
    alignas (32) double factors[2 * chunkSize] {}; // base-2 logs of the applied gains, then the gains

    // Attack and release on the gain in dB toward sample i's target, the two stages, the link;
    // the applied gain goes out as the base-2 log of its factor.
    auto follow = [&] (int i, const Lanes& gt) __attribute__ ((always_inline)) {
        double deepest;
        const Lanes applied = smoothGain (g, gSlow, gt, c.t[i], s, twoStage, c.linkAmount, deepest) * perDB2;
        factors[2 * i] = applied[0];
        factors[2 * i + 1] = applied[1];
        both[i] = deepest;
    };

    if (! rms && ! c.scOn)
    {
        // The key is the input times the circuit's own gain factor e = 2^(g / DB2), so its peak
        // level |x| e + 1e-6 in dB is DB2 log2 (|x| + 1e-6) + g + DB2 log2 (1 + k (1 / e - 1)),
        // with k = 1e-6 / (|x| + 1e-6): the loop adds where it would take a power and a
        // logarithm. The last term, the level's floor, is small wherever a curve can see the
        // level (k (1 / e - 1) < 0.004 above -72 dB), so it is taken to first order,
        // DB2 k (1 / e - 1) / ln 2, and at most DB2, with 1 / e coarse (at most 6 % high) and from
        // the gain of the sample before: it is ready while the sample's gain is made.
        alignas (32) double levels[2 * chunkSize]; // the input's peak levels, their base-2 logs, then the own gains'
        alignas (32) double ks[2 * chunkSize];     // DB2 k / ln 2
        inputLevels (c.x, count, levels, ks);
        Lanes level = DB2 * ov::log2Of (absOf (prevOut) + 1e-6);
        Lanes inverse = ov::exp2Coarse (g * -perDB2); // 1 / e
        for (int i = 0; i < count; ++i)
        {
            follow (i, targetOfLevel (level, curve));
            const Lanes k { ks[2 * i], ks[2 * i + 1] };
            const Lanes floorTerm = minOf (k * inverse - k, lanes (DB2));
            level = (DB2 * Lanes { levels[2 * i], levels[2 * i + 1] } + floorTerm) + g; // one step after g
            const Lanes own = g * perDB2;
            inverse = ov::exp2Coarse (-own);
            levels[2 * i] = own[0];
            levels[2 * i + 1] = own[1];
        }

        keysOfGains (c.x, count, levels, keys, ms, prevOut, c.aRms);
    }
    else
    {
        // The peak level of the unfiltered key, |x| e + 1e-6 (e the gain factor), made in one
        // step where the sample before ends: the next sample waits on it.
        Lanes peak = absOf (prevOut) + 1e-6;
        for (int i = 0; i < count; ++i)
        {
            // Detector: the key (after the optional side-chain high-pass), its power and its level.
            Lanes key = prevOut;
            if (c.scOn)
            {
                key = sideChainStep (sc, key, z1, z2);
                peak = absOf (key) + 1e-6;
            }
            ms += (key * key - ms) * c.aRms;
            follow (i, targetOf (rms ? ms + 1e-12 : peak, curve));

            const Lanes x = c.x[i];
            const Lanes e = ov::exp2Of (g * perDB2);
            prevOut = x * e;
            peak = absOf (x) * e + 1e-6;
            keys[i] = key;
        }
    }

    // The gain element, its factors all at once: nothing in the loop waits on them.
    powersOfTwo (factors, factors, 2 * count);
    for (int i = 0; i < count; ++i)
    {
        const int di = (c.dpos + i - lead) & delayMask;
        out[i] = Lanes { (double) dL[di], (double) dR[di] } * Lanes { factors[2 * i], factors[2 * i + 1] };
    }

    // The colour does not reach the level the circuit reads, so it runs over the whole chunk.
    if constexpr (colour)
        colourStage (v, s, out, both, count);

    mixChunk (c, dL, dR, dryLead, count, keys, out);
    keepState (L, R, g, gSlow, ms, z1, z2);
    L.prevOut = prevOut[0];
    R.prevOut = prevOut[1];
}

template <bool rms, bool look, bool colour>
inline __attribute__ ((always_inline)) void Engine::loopInPasses (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept
{
    // Without feedback the level of a sample does not depend on the gain before it, so the chunk
    // goes through in passes: the detector (a recursion), the static curve and the exponential
    // (all samples at once, four values at a time where the processor allows), the smoothing (a
    // recursion) and the output. Each value is made by the same operations as one sample at a time.
    const Model& M = *s.model;
    Channel& L = v.ch[0];
    Channel& R = v.ch[1];
    Lanes g { L.g, R.g }, gSlow { L.gSlow, R.gSlow }, ms { L.ms, R.ms };
    Lanes z1 { L.z1, R.z1 }, z2 { L.z2, R.z2 };

    alignas (32) double values[2 * chunkSize];
    alignas (32) double targets[2 * chunkSize];
    Lanes keys[chunkSize];

    // 1. Detector: the key (after the optional side-chain high-pass), its power, the value whose
    //    level counts.
    for (int i = 0; i < count; ++i)
    {
        Lanes key = c.x[i];
        if (c.scOn)
            key = sideChainStep (sc, key, z1, z2);
        ms += (key * key - ms) * c.aRms;
        keys[i] = key;
        const Lanes value = rms ? ms + 1e-12 : absOf (key) + 1e-6;
        values[2 * i] = value[0];
        values[2 * i + 1] = value[1];
    }

    // 2. The gain each level asks for.
    TargetCurve curve;
    curve.rms = rms;
    curve.progressive = M.progressive;
    curve.threshold = c.threshold;
    curve.knee = std::max (c.knee, M.minKnee);
    curve.floorGain = -c.range;
    curve.ratio = c.ratio;
    curve.slope = 1.0 - 1.0 / c.ratio;
    gainTargets (values, targets, 2 * count, curve);

    // 3. Look-ahead hold, attack and release on the gain in dB, link. The gains go out as
    //    base-2 logs of the factor, into the values.
    const bool twoStage = M.twoStage;
    for (int i = 0; i < count; ++i)
    {
        Lanes gt { targets[2 * i], targets[2 * i + 1] };
        if constexpr (look)
        {
            // Hold the deepest reduction of the last look + 1 samples: a sliding minimum.
            const int64_t now = c.tick + i;
            for (int ch = 0; ch < 2; ++ch)
            {
                Channel& C = v.ch[ch];
                const double want = gt[ch];
                while (C.qt > C.qh && C.qv[(size_t) ((C.qt - 1) & Channel::queueMask)] >= want)
                    --C.qt;
                C.qv[(size_t) (C.qt & Channel::queueMask)] = want;
                C.qi[(size_t) (C.qt & Channel::queueMask)] = now;
                ++C.qt;
                while (C.qi[(size_t) (C.qh & Channel::queueMask)] < now - v.look)
                    ++C.qh;
                gt[ch] = C.qv[(size_t) (C.qh & Channel::queueMask)];
            }
        }

        double deepest;
        const Lanes e = smoothGain (g, gSlow, gt, c.t[i], s, twoStage, c.linkAmount, deepest) * perDB2;
        values[2 * i] = e[0];
        values[2 * i + 1] = e[1];
        both[i] = deepest;
    }

    // 4. The gain factors.
    powersOfTwo (values, values, 2 * count);

    // 5. Gain element, colour, mix, level and listen.
    const int lead = v.look, dryLead = v.look + (colour ? COLOUR_LATENCY : 0);
    const float* dL = delay[0].data();
    const float* dR = delay[1].data();
    for (int i = 0; i < count; ++i)
    {
        const int di = (c.dpos + i - lead) & delayMask;
        const Lanes d { (double) dL[di], (double) dR[di] };
        out[i] = d * Lanes { values[2 * i], values[2 * i + 1] };
    }
    if constexpr (colour)
        colourStage (v, s, out, both, count);
    mixChunk (c, dL, dR, dryLead, count, keys, out);
    keepState (L, R, g, gSlow, ms, z1, z2);
    // The feedback circuit's level, handed on to a configuration that may take over next chunk.
    if (count > 0)
    {
        const Lanes prevOut = c.x[count - 1] * ov::exp2Of (g * perDB2);
        L.prevOut = prevOut[0];
        R.prevOut = prevOut[1];
    }
}

template <bool rms, bool colour>
void Engine::runFeedbackVariant (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept
{
    feedbackLoop<rms, colour> (v, s, c, count, out, both);
}

template <bool rms, bool look, bool colour>
void Engine::runVariantInPasses (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept
{
    loopInPasses<rms, look, colour> (v, s, c, count, out, both);
}

template <bool rms, bool colour>
COMP_FUSED_BUILD void Engine::runFeedbackVariantFma (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept
{
    feedbackLoop<rms, colour> (v, s, c, count, out, both);
}

template <bool rms, bool look, bool colour>
COMP_FUSED_BUILD void Engine::runVariantInPassesFma (Variant& v, const Settings& s, const Chunk& c, int count, Lanes* out, double* both) noexcept
{
    loopInPasses<rms, look, colour> (v, s, c, count, out, both);
}

void Engine::colourStage (Variant& v, const Settings& s, Lanes* y, const double* both, int n) noexcept
{
    v.stage.process (s.model->colour, s.amount, s.rt, dcA, y, both, n);
}

void Engine::clearChannel (Channel& c) noexcept
{
    c.g = c.gSlow = c.ms = c.z1 = c.z2 = c.prevOut = 0.0;
    std::fill (c.qv.begin(), c.qv.end(), 0.0);
    std::fill (c.qi.begin(), c.qi.end(), (int64_t) 0);
    c.qh = c.qt = 0;
}

void Engine::copyChannel (Channel& to, const Channel& from) noexcept
{
    to.g = from.g;
    to.gSlow = from.gSlow;
    to.ms = from.ms;
    to.z1 = from.z1;
    to.z2 = from.z2;
    to.prevOut = from.prevOut;
    std::copy (from.qv.begin(), from.qv.end(), to.qv.begin());
    std::copy (from.qi.begin(), from.qi.end(), to.qi.begin());
    to.qh = from.qh;
    to.qt = from.qt;
}

void Engine::prepareVariant (Variant& v, const Settings& s, double linkAmount) noexcept
{
    v.stage.clear();
    if (! v.colour)
        return;

    // Run the colour stage over the recent past so that it starts as if it had been running.
    const bool two = s.model->twoStage;
    double ga = two ? 0.55 * v.ch[0].g + 0.45 * v.ch[0].gSlow : v.ch[0].g;
    double gb = two ? 0.55 * v.ch[1].g + 0.45 * v.ch[1].gSlow : v.ch[1].g;
    const double deepest = std::min (ga, gb);
    ga += linkAmount * (deepest - ga);
    gb += linkAmount * (deepest - gb);
    const double ea = std::exp (ga / LN), eb = std::exp (gb / LN);
    constexpr int past = 256;
    Lanes y[chunkSize];
    double both[chunkSize];
    std::fill (std::begin (both), std::end (both), deepest);
    for (int start = 0; start < past; start += chunkSize)
    {
        for (int i = 0; i < chunkSize; ++i)
        {
            const int idx = (dpos + start + i - v.look - past) & delayMask;
            y[i] = Lanes { delay[0][(size_t) idx] * ea, delay[1][(size_t) idx] * eb };
        }
        colourStage (v, s, y, both, chunkSize);
    }
}

} // namespace comp
