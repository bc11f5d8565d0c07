#include "CompEngine.h"

#include "CompLayout.h"
#include "OvLoadMeter.h"
#include "dsp/OvGlide.h"
#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace comp
{

namespace
{
/** Both input samples cleaned: not a number or within 1e-20 becomes 0, the rest held to +-64. */
Lanes cleanPair (float l, float r) noexcept
{
    const Lanes x { (double) l, (double) r };
    const Lanes kept = absOf (x) >= 1e-20 ? x : lanes (0.0); // a NaN fails the test
    // An infinity passes the test above, so this clamp is what turns it into +-64.
    return minOf (maxOf (kept, lanes (-64.0)), lanes (64.0));
}

void repair (Lanes& v) noexcept
{
    double l = v[0], r = v[1];
    ov::flushValue (l);
    ov::flushValue (r);
    v = Lanes { l, r };
}

// The delay lines hold 8192 samples; 20 ms fits up to 384 kHz with the colour and warm-up reach.
int lookSamples (float ms, double sampleRate) noexcept
{
    if (! std::isfinite (ms) || ms <= 0.0f)
        return 0;
    // 5 ms at 48 kHz gives 240 samples. The cap leaves 512 of the 8192 delay samples free.
    return (int) std::min (7680.0, std::round ((double) ms * 0.001 * sampleRate));
}
} // namespace

Engine::Engine() : layout (fullLayout())
{
    for (auto& p : packets)
        for (auto& v : p.values)
            v.store (0.0f, std::memory_order_relaxed);
}

Engine::~Engine() = default;

int Engine::latencyFor (const float* params) const
{
    const Model& M = models[ov::choiceOf (params[modelIndex], modelCount - 1)];
    const int look = M.feedback ? 0 : lookSamples (params[lookIndex], sampleRate);
    return look + (M.colour != 0 ? COLOUR_LATENCY : 0);
}

void Engine::prepare (double rate, int, int)
{
    sampleRate = rate;
    byp = 0.0;
    mix = gain = 1.0;
    lis = 0.0;
    ready = false;
    mem = 0.0;
    for (auto& d : delay)
        d.assign ((size_t) delaySize, 0.0f);
    xfade = 1.0;
    dpos = 0;
    tick = 0;
    scKey = -1.0;
    current = 0;
    for (auto& v : variants)
    {
        v.model = v.look = 0;
        v.colour = false;
        for (auto& c : v.ch)
            clearChannel (c);
        v.stage.clear();
    }
    inPk = outPk = gr = 0.0;
    meterCount = 0;
    asleep = sleptSome = false;
    quietIn = 0;
    latencySamples.exchange (0);
    loadMeter.restart();
    qKept = controlsKept = false;
    dcA = std::exp (-1.0 / (sampleRate * 0.03));
}

const float* Engine::readParams (const float* raw) noexcept
{
    if (qKept && ov::sameBits (raw, rawSeen.data(), (int) rawSeen.size()))
        return q.data();
    std::copy (raw, raw + rawSeen.size(), rawSeen.begin());
    ov::sanitiseAll (layout, raw, q.data(), false); // numbers as they come
    qKept = true;
    controlsKept = false;
    return q.data();
}

int Engine::update (const float* params)
{
    // The message thread's own copy, not the audio thread's.
    std::array<float, comp::paramCount> v;
    ov::sanitiseAll (layout, params, v.data(), false);
    const int l = latencyFor (v.data());
    latencySamples.store (l);
    return l;
}

void Engine::process (juce::AudioBuffer<float>& buffer, const float* params, const ov::HostInfo*)
{
    const int total = buffer.getNumSamples();
    if (total <= 0 || buffer.getNumChannels() <= 0 || delay[0].empty())
        return;

    const uint64_t started = ov::LoadMeter::now();
    const float* p = readParams (params);
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int off = 0; off < total; off += chunkSize)
    {
        const int n = std::min (chunkSize, total - off);
        float* const r = right != nullptr ? right + off : nullptr;
        if (asleep && sleepThrough (left + off, r, n, p))
            continue;
        runChunk (left + off, r, n, p);
    }

    float figure = 0.0f;
    if (loadMeter.add (started, (double) total / sampleRate, figure))
        load.exchange (figure);
    processCount.fetch_add (1);
}

Engine::Controls Engine::readControls (const float* p) noexcept
{
    // Everything but the listen flag follows from q (and the rate, fixed until a prepare).
    if (controlsKept && p == q.data())
    {
        Controls c = keptControls;
        c.listen = listenFlag.load();
        return c;
    }

    // 1. Parameters.
    Controls c;
    const int m = c.m = ov::choiceOf (p[modelIndex], modelCount - 1);
    const Model& M = models[m];
    const double threshold = c.threshold = p[thrIndex];
    const double ratio = c.ratio = p[ratioIndex];
    const double knee = c.knee = p[kneeIndex];
    const double range = c.range = p[rangeIndex];
    c.linkAmount = p[linkIndex] / 100.0;
    c.lowCut = p[scfIndex];
    c.bypass = p[bypassIndex] > 0.5f;
    c.listen = listenFlag.load();

    // 2. Make-up: auto gain gives back half of what a full-scale signal loses.
    const double makeupTotal = p[makeupIndex] + (p[autoGainIndex] > 0.5f ? -reduction (m, 0.0, threshold, ratio, knee, range) / 2.0 : 0.0);
    c.gainTarget = std::pow (10.0, ((double) p[outIndex] + makeupTotal) / 20.0);
    c.mixTarget = p[mixIndex] / 100.0;

    // 3. This chunk's configuration.
    c.look = M.feedback ? 0 : lookSamples (p[lookIndex], sampleRate);
    c.colour = M.colour != 0;
    if (p == q.data())
    {
        keptControls = c;
        controlsKept = true;
    }
    return c;
}

void Engine::copyVariant (Variant& to, const Variant& from) noexcept
{
    to.model = from.model;
    to.look = from.look;
    to.lastModel = from.lastModel;
    to.colour = from.colour;
    for (int c = 0; c < 2; ++c)
        copyChannel (to.ch[c], from.ch[c]);
    to.stage = from.stage;
    to.prevA = from.prevA;
    to.prevR = from.prevR;
    to.prevRslow = from.prevRslow;
    to.lastAtt = from.lastAtt;
    to.lastRel = from.lastRel;
    to.lastAutoRel = from.lastAutoRel;
}

void Engine::configure (const Controls& c, const float* p) noexcept
{
    const int m = c.m, look = c.look;
    const bool colour = c.colour;

    // 4. The first chunk after prepare takes everything at once.
    if (! ready)
    {
        mix = c.mixTarget;
        gain = c.gainTarget;
        byp = c.bypass ? 1.0 : 0.0;
        Variant& v = variants[current];
        v.model = m;
        v.look = look;
        v.colour = colour;
        latencySamples.exchange ((colour ? COLOUR_LATENCY : 0) + look);
        ready = true;
    }

    // 5. A new model or look-ahead starts a crossfade to a freshly prepared configuration.
    if (xfade >= 1.0 && (variants[current].model != m || variants[current].look != look))
    {
        Variant& to = variants[1 - current];
        copyVariant (to, variants[current]);
        to.model = m;
        to.look = look;
        to.colour = colour;
        prepareVariant (to, settingsFor (m, p, c.ratio), c.linkAmount);

        current = 1 - current;
        xfade = 0.0;
        latencySamples.exchange ((colour ? COLOUR_LATENCY : 0) + look);
    }
}

void Engine::tuneSideChain (double lowCut) noexcept
{
    // 6. Side-chain high-pass.
    if (scKey != lowCut)
    {
        scKey = lowCut;
        const double w = 2.0 * juce::MathConstants<double>::pi * std::min (lowCut, 0.45 * sampleRate) / sampleRate;
        const double alpha = std::sin (w) / std::sqrt (2.0);
        const double a0 = 1.0 + alpha;
        const double cw = std::cos (w);
        sc[0] = (1.0 + cw) / 2.0 / a0;
        sc[1] = -(1.0 + cw) / a0;
        sc[2] = (1.0 + cw) / 2.0 / a0;
        sc[3] = -2.0 * cw / a0;
        sc[4] = (1.0 - alpha) / a0;
    }
}

bool Engine::glideChunk (const Controls& c, int n) noexcept
{
    // 8. Glides.
    const double mixTarget = c.mixTarget, gainTarget = c.gainTarget;
    const bool bypass = c.bypass, listen = c.listen;
    const double k = 1.0 - std::exp (-(double) n / (sampleRate * 0.02));
    const double mix0 = mix, gain0 = gain, byp0 = byp, lis0 = lis;
    mix = ov::glide (mix, mixTarget, k, 1e-5);
    gain = ov::glide (gain, gainTarget, k, 1e-5);
    byp = ov::glide (byp, bypass ? 1.0 : 0.0, k, 1e-5);
    lis = ov::glide (lis, listen ? 1.0 : 0.0, k, 1e-5);

    Chunk& ck = chunk;
    ck.threshold = c.threshold;
    ck.ratio = c.ratio;
    ck.knee = c.knee;
    ck.range = c.range;
    ck.linkAmount = c.linkAmount;
    ck.scOn = c.lowCut > 20.5;
    ck.aRms = 1.0 - std::exp (-1.0 / (sampleRate * 0.008));
    ck.dpos = dpos;
    ck.tick = tick;

    // 9. Per sample: the ramps of the chunk.
    if (ck.tCount != n) // the ramp points of a chunk of n samples, kept while chunks keep their size
    {
        for (int i = 0; i < n; ++i)
            ck.t[i] = (double) (i + 1) / (double) n;
        ck.tCount = n;
    }
    for (int i = 0; i < n; ++i)
    {
        const double t = ck.t[i];
        const double b = byp0 + (byp - byp0) * t;
        const double g = gain0 + (gain - gain0) * t;
        ck.wet[i] = (mix0 + (mix - mix0) * t) * (1.0 - b);
        ck.level[i] = g + b * (1.0 - g);
        // Bypass gives the input, listening or not.
        ck.listen[i] = (lis0 + (lis - lis0) * t) * (1.0 - b);
    }
    return mix == mixTarget && gain == gainTarget && byp == (bypass ? 1.0 : 0.0) && lis == (listen ? 1.0 : 0.0);
}

void Engine::takeInput (const float* left, const float* right, int n) noexcept
{
    // The inputs go into the delay lines for the whole chunk first: no configuration reads ahead
    // of the sample it works on, so this is the same as one by one.
    Chunk& ck = chunk;
    Lanes inMax = lanes (inPk), chunkIn = lanes (0.0);
    const float* rightIn = right != nullptr ? right : left;
    float* const d0 = delay[0].data();
    float* const d1 = delay[1].data();
    for (int i = 0; i < n; ++i)
    {
        const Lanes x = cleanPair (left[i], rightIn[i]);
        const int dp = (dpos + i) & delayMask;
        d0[dp] = (float) x[0];
        d1[dp] = (float) x[1];
        ck.x[i] = x;
        inMax = maxOf (inMax, absOf (x));
        chunkIn = maxOf (chunkIn, absOf (x));
    }
    inPk = std::max (inMax[0], inMax[1]);
    constexpr int quietCap = 1 << 20;
    quietIn = std::max (chunkIn[0], chunkIn[1]) == 0.0 ? std::min (quietIn + n, quietCap) : 0;
}

void Engine::runVariants (const Settings& sCur, const Settings& sOld, int n, Lanes* y, double* both) noexcept
{
    Variant& cur = variants[current];
    Variant& other = variants[1 - current];
    const bool fading = xfade < 1.0;

    // The running configuration's detector state, to tell whether silence has settled it.
    {
        int at = 0;
        for (const auto& c : cur.ch)
            for (double x : { c.g, c.gSlow, c.ms, c.z1, c.z2, c.prevOut })
                stillFrom[at++] = x;
    }

    runVariant (cur, sCur, chunk, n, y, both);

    // The configuration fading out runs for as long as its share lasts.
    if (fading)
    {
        const double xfadeStep = 1.0 / (sampleRate * 0.02);
        double w[chunkSize];
        int count = 0;
        while (count < n && xfade < 1.0)
        {
            xfade = std::min (1.0, xfade + xfadeStep);
            w[count++] = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * xfade);
        }
        Lanes yOld[chunkSize];
        double bothOld[chunkSize];
        runVariant (other, sOld, chunk, count, yOld, bothOld);
        for (int i = 0; i < count; ++i)
            y[i] = yOld[i] + (y[i] - yOld[i]) * w[i];
    }
}

Engine::Written Engine::writeOut (const Lanes* y, const double* both, float* left, float* right, int n) noexcept
{
    // A sample that is not fine breaks the whole chunk (step 14 silences it and puts the peak
    // back), so the samples go out as they are and the test is taken once at the end.
    Written out;
    double deepest = 0.0;
    Lanes outMax = lanes (outPk), chunkOut = lanes (0.0);
    Lanes worst = lanes (0.0);
    for (int i = 0; i < n; ++i)
    {
        const Lanes yi = y[i];
        worst = maxOf (worst, absOf (yi) < 1e9 ? lanes (0.0) : lanes (1.0)); // not a number fails too
        left[i] = (float) yi[0];
        outMax = maxOf (outMax, absOf (yi));
        chunkOut = maxOf (chunkOut, absOf (yi));
        deepest = std::min (deepest, both[i]);
    }
    if (right != nullptr)
        for (int i = 0; i < n; ++i)
            right[i] = (float) y[i][1];
    out.broken = worst[0] > 0.0 || worst[1] > 0.0;
    outPk = std::max (outMax[0], outMax[1]);
    out.deepest = deepest;
    out.chunkOut = std::max (chunkOut[0], chunkOut[1]);
    return out;
}

void Engine::repairAll() noexcept
{
    // 12. Repairs.
    for (auto& v : variants)
        for (auto& c : v.ch)
        {
            ov::flushValue (c.g);
            ov::flushValue (c.gSlow);
            ov::flushValue (c.ms);
            ov::flushValue (c.z1);
            ov::flushValue (c.z2);
            ov::flushValue (c.prevOut);
        }
    for (auto& v : variants)
    {
        repair (v.stage.dc);
        repair (v.stage.dcx);
    }
    ov::flushValue (mem);

    // 13. Start the sample counter again long before it loses whole numbers.
    if (tick > (int64_t) 4e15)
    {
        tick = 0;
        for (auto& v : variants)
            for (auto& c : v.ch)
                c.qh = c.qt = 0;
    }
}

void Engine::recover (float* left, float* right, int n, double outPkBefore) noexcept
{
    // 14. A broken chunk goes out silent and everything starts again.
    std::fill (left, left + n, 0.0f);
    if (right != nullptr)
        std::fill (right, right + n, 0.0f);
    outPk = outPkBefore;
    for (auto& v : variants)
    {
        for (auto& c : v.ch)
            clearChannel (c);
        v.stage.clear();
    }
    mem = 0.0;
    xfade = 1.0;
    for (auto& d : delay)
        std::fill (d.begin(), d.end(), 0.0f);
    if (! std::isfinite (mix))
        mix = 1.0;
    if (! std::isfinite (gain))
        gain = 1.0;
    if (! std::isfinite (byp))
        byp = 0.0;
    if (! std::isfinite (lis))
        lis = 0.0;
}

void Engine::runChunk (float* left, float* right, int n, const float* p) noexcept
{
    const Controls c = readControls (p); // 1 to 3
    configure (c, p);                    // 4, 5
    tuneSideChain (c.lowCut);            // 6

    // 7. Settings for the configurations that run.
    const Settings sCur = rampSettings (variants[current], p, c.ratio);
    const Settings sOld = xfade < 1.0 ? rampSettings (variants[1 - current], p, c.ratio) : sCur;

    const bool glidesAtRest = glideChunk (c, n); // 8, 9
    takeInput (left, right, n);
    Lanes y[chunkSize];
    double both[chunkSize];
    runVariants (sCur, sOld, n, y, both);
    dpos = (dpos + n) & delayMask;
    tick += n;

    const double outPkBefore = outPk;
    const Written w = writeOut (y, both, left, right, n);

    // 10, 11. Meter and memory of recent compression.
    if (std::isfinite (w.deepest))
        gr = std::min (gr, w.deepest);
    charge (std::min (1.0, -w.deepest / 12.0), n);

    repairAll(); // 12, 13
    if (w.broken)
        recover (left, right, n, outPkBefore);

    packMeters (n);
    if (w.broken)
        quietIn = 0;
    else if (glidesAtRest)
        mayFallAsleep (p, w.deepest, w.chunkOut);
}

void Engine::charge (double depth, int n) noexcept
{
    const double tc = depth > mem ? 1.2 : 3.0;
    mem += (1.0 - std::exp (-(double) n / (tc * sampleRate))) * (depth - mem);
}

void Engine::packMeters (int n) noexcept
{
    // 15. Meter packets.
    meterCount += n;
    if (meterCount >= packetSamples)
    {
        const int64_t w = writeIndex.load (std::memory_order_relaxed);
        auto& slot = packets[w & (packetSlots - 1)];
        slot.values[0].store ((float) inPk, std::memory_order_relaxed);
        slot.values[1].store ((float) outPk, std::memory_order_relaxed);
        slot.values[2].store ((float) gr, std::memory_order_relaxed);
        slot.values[3].store ((float) meterCount, std::memory_order_relaxed);
        writeIndex.store (w + 1, std::memory_order_release);
        inPk = outPk = gr = 0.0;
        meterCount = 0;
    }
}

void Engine::mayFallAsleep (const float* p, double deepest, double chunkOut) noexcept
{
    // Long enough silent for the delay lines and the colour stage's filters to hold only silence,
    // no reduction, no crossfade.
    if (! sleepAllowed || quietIn < 2 * delaySize || chunkOut != 0.0 || deepest != 0.0 || xfade < 1.0)
        return;
    const Variant& v = variants[current];
    // The detector and smoothing stood still over the chunk: more silence leaves them as they are.
    // A circuit with one stage may still be settling its slow one, which it does not hear; asleep
    // that goes on (see sleepThrough).
    const bool twoStage = models[v.model].twoStage;
    int k = 0;
    for (const auto& c : v.ch)
        for (double x : { c.g, c.gSlow, c.ms, c.z1, c.z2, c.prevOut })
        {
            const bool slowStage = k % 6 == 1; // gSlow, in the order stillFrom keeps
            if (! (x == stillFrom[k++]) && (twoStage || ! slowStage))
                return;
        }
    // The look-ahead holds one value, so its times may stand still with the sample counter.
    if (v.look > 0)
        for (const auto& c : v.ch)
            if (c.qt - c.qh != 1)
                return;
    if (v.colour)
    {
        const Lanes zero = lanes (0.0);
        const auto still = [&] (const Lanes& x) { return x[0] == zero[0] && x[1] == zero[1]; };
        if (! (still (v.stage.dc) && still (v.stage.dcx) && std::all_of (std::begin (v.stage.cy), std::end (v.stage.cy), still)))
            return;
    }
    std::copy (p, p + comp::paramCount, asleepWith.begin());
    asleep = true;
    sleptSome = false;
}

bool Engine::sleepThrough (float* left, float* right, int n, const float* p) noexcept
{
    const bool quiet = ov::silentBlock (left, n) && (right == nullptr || ov::silentBlock (right, n))
                       && std::memcmp (p, asleepWith.data(), sizeof (float) * (size_t) comp::paramCount) == 0
                       && (listenFlag.load() ? 1.0 : 0.0) == lis;
    if (! quiet)
    {
        asleep = false;
        if (sleptSome)
        {
            // The running configuration's last coefficients, as the last chunk of silence would
            // have left them (made from the memory before that chunk's step): a new value ramps
            // from there.
            std::swap (mem, memBefore);
            rampSettings (variants[current], asleepWith.data(), asleepWith[ratioIndex]);
            std::swap (mem, memBefore);
        }
        return false;
    }

    // Silence out; the memory of compression drains on, and the meter packets keep coming.
    std::fill (left, left + n, 0.0f);
    if (right != nullptr)
        std::fill (right, right + n, 0.0f);

    // The slow stage of a one-stage circuit, which it does not hear, settles on towards no
    // reduction: n of its steps at once (to rounding; it only counts should the model change).
    Variant& v = variants[current];
    if (v.ch[0].gSlow != 0.0 || v.ch[1].gSlow != 0.0)
    {
        const Settings st = settingsFor (v.model, p, p[ratioIndex]);
        for (auto& c : v.ch)
        {
            c.gSlow *= std::pow (1.0 - (0.0 < c.gSlow ? st.aA : st.aRslow), (double) n);
            ov::flushValue (c.gSlow);
        }
    }
    memBefore = mem;
    if (mem != 0.0)
    {
        charge (0.0, n);
        ov::flushValue (mem);
    }
    sleptSome = true;
    packMeters (n);
    return true;
}

void Engine::report (juce::DynamicObject* out)
{
    out->setProperty ("live", processCount.exchange (0) > 0);
    out->setProperty ("sr", sampleRate);

    const int64_t w = writeIndex.load (std::memory_order_acquire);
    // A reader too far behind skips to the newest 48 packets: with w = 100 and readIndex = 20 it
    // resumes at 52. Keeping 48 of 64 slots leaves 16 writes before the oldest one read is
    // overwritten.
    if (w - readIndex > packetsKept || w < readIndex)
        readIndex = w - std::min (w, (int64_t) packetsKept);

    juce::Array<juce::var> post;
    for (; readIndex < w; ++readIndex)
    {
        const auto& slot = packets[readIndex & (packetSlots - 1)];
        auto packet = std::make_unique<juce::DynamicObject>();
        packet->setProperty ("type", "meter");
        packet->setProperty ("inPk", (double) slot.values[0].load (std::memory_order_relaxed));
        packet->setProperty ("outPk", (double) slot.values[1].load (std::memory_order_relaxed));
        packet->setProperty ("gr", (double) slot.values[2].load (std::memory_order_relaxed));
        packet->setProperty ("span", (int) slot.values[3].load (std::memory_order_relaxed));
        // Latency and load are the values at the time of the report, not those when the packet was
        // written.
        packet->setProperty ("latency", latencySamples.load());
        packet->setProperty ("load", (double) load.load());
        packet->setProperty ("overruns", 0);
        post.add (juce::var (packet.release()));
    }
    if (! post.isEmpty())
        out->setProperty ("post", post);
}

void Engine::message (const juce::var& v)
{
    // Only the flag changes here; runChunk reads it once per chunk and glides to it. Other
    // messages are ignored.
    if (v.getProperty ("type", {}).toString() == "set" && v.getProperty ("k", {}).toString() == "listen")
        listenFlag.exchange ((bool) v.getProperty ("v", {}));
}

} // namespace comp
