#include "OvFxProcessor.h"

#include "OvClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

namespace ov::fx
{

namespace
{
/** The engines' input: not-a-number and values within 1e-20 of zero become 0, the rest is held
    to +-64. Written so that it compiles to vector code. */
inline void cleanInto (double* __restrict out, const float* __restrict in, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double d = (double) in[i];
        // Not-a-number fails the size test too, so it becomes 0 like a tiny value.
        const double held = std::min (std::max (d, -64.0), 64.0);
        out[i] = std::abs (d) >= 1e-20 ? held : 0.0;
    }
}

/** Two doubles side by side (one SSE2 register); the peak and output loops run on pairs. */
using Two = double __attribute__ ((vector_size (16)));
using TwoFloats = float __attribute__ ((vector_size (8)));

inline Two loadTwo (const double* p) noexcept
{
    Two v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void storeTwo (float* p, Two v) noexcept
{
    const TwoFloats f = __builtin_convertvector (v, TwoFloats);
    std::memcpy (p, &f, sizeof f);
}

inline Two absTwo (Two v) noexcept
{
    return Two { std::abs (v[0]), std::abs (v[1]) };
}

/** The larger of each lane; for numbers (no not-a-number) the same as std::max. */
inline Two maxTwo (Two a, Two b) noexcept
{
    return a > b ? a : b;
}

inline double peakOf (const double* x, int n) noexcept
{
    Two p {};
    int i = 0;
    for (; i + 2 <= n; i += 2)
        p = maxTwo (p, absTwo (loadTwo (x + i)));
    double peak = std::max (p[0], p[1]);
    if (i < n)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

inline void raise (std::atomic<float>& peak, float v) noexcept
{
    if (v > peak.load (std::memory_order_relaxed))
        peak.store (v, std::memory_order_relaxed);
}

inline double glide (double current, double target, double k) noexcept
{
    const double next = current + (target - current) * k;
    return std::abs (target - next) < 1e-5 ? target : next;
}
} // namespace

Processor::Processor (int count, int mixAt, int outAt, int bypassAt)
    : paramCount (count), mixIndex (mixAt), outIndex (outAt), bypassIndex (bypassAt),
      lastParams ((size_t) std::max (0, count), 0.0f), currentParams ((size_t) std::max (0, count), 0.0f)
{
    params = currentParams.data();
}

Processor::~Processor() = default;

void Processor::prepare (double rate, int, int)
{
    sampleRate = rate;
    reportedRate.store (rate);
    bypassAmount = 0.0;
    mix = gain = fade = 1.0;
    appliedLatency = 0;
    waitSamples = 0;
    chunkInPeak = chunkOutPeak = 0.0;
    primed = started = false;
    dryRingL.assign ((size_t) ringSize, 0.0f);
    dryRingR.assign ((size_t) ringSize, 0.0f);
    std::fill (currentParams.begin(), currentParams.end(), 0.0f);
    params = currentParams.data();
    start();
    reset();
    reportedLatency.exchange (0);
    busySeconds = audioSeconds = 0.0;
}

int Processor::update (const float* p)
{
    std::copy (p, p + paramCount, currentParams.begin());
    params = currentParams.data();
    changed (params);
    const int want = std::clamp (latencyFor (params), 0, maxLatency);
    std::fill (currentParams.begin(), currentParams.end(), 0.0f);
    reportedLatency.store (want);
    return want;
}

int Processor::latency()
{
    return reportedLatency.load();
}

void Processor::setSidechain (const float* left, const float* right)
{
    sideInL = left;
    sideInR = right != nullptr ? right : left;
}

double Processor::mixTarget() const noexcept
{
    double percent = 100.0;
    if (mixOverride >= 0.0)
        percent = mixOverride;
    else if (mixIndex >= 0)
        percent = params[mixIndex];
    return percent / 100.0;
}

double Processor::gainTarget() noexcept
{
    const double db = outIndex >= 0 ? (double) params[outIndex] : 0.0;
    if (! (db == gainDb)) // also the first time (gainDb starts as not-a-number)
    {
        gainDb = db;
        gainOfDb = std::pow (10.0, db / 20.0);
    }
    return gainOfDb;
}

double Processor::glideFactor (int n) noexcept
{
    if (n != glideN || sampleRate != glideRate)
    {
        glideN = n;
        glideRate = sampleRate;
        glideK = 1.0 - std::exp (-(double) n / (sampleRate * 0.02));
    }
    return glideK;
}

double Processor::bypassTarget() const noexcept
{
    return (bypassIndex >= 0 && params[bypassIndex] > 0.5f) ? 1.0 : 0.0;
}

double Processor::bypassAfter (int n) noexcept
{
    return glide (bypassAmount, bypassTarget(), glideFactor (n));
}

void Processor::process (juce::AudioBuffer<float>& buffer, const float* p, const HostInfo* hostInfo)
{
    const int total = buffer.getNumSamples();
    if (total <= 0 || buffer.getNumChannels() <= 0)
    {
        // The side-chain applies to one block only, also when that block is empty.
        sideInL = sideInR = nullptr;
        return;
    }

    const double t0 = monotonicSeconds();

    host = hostInfo != nullptr ? *hostInfo : HostInfo {};
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;

    std::copy (p, p + paramCount, currentParams.begin());
    params = currentParams.data();

    if (! primed)
    {
        mix = mixTarget();
        gain = gainTarget();
        bypassAmount = bypassTarget();
        primed = true;
        lastParams = currentParams;
        changed (params);
    }
    else if (paramCount > 0 && std::memcmp (currentParams.data(), lastParams.data(), sizeof (float) * (size_t) paramCount) != 0)
    {
        std::copy (currentParams.begin(), currentParams.end(), lastParams.begin());
        changed (params);
    }

    for (int off = 0; off < total; off += chunkSize)
    {
        const int n = std::min (chunkSize, total - off);
        runChunk (left + off, right != nullptr ? right + off : nullptr, left + off, right != nullptr ? right + off : nullptr,
                  off, n);
        if (host.playing && host.hasPosition)
            host.ppq += (double) n / sampleRate * host.bpm / 60.0;
    }

    sideInL = sideInR = nullptr;

    busySeconds += monotonicSeconds() - t0;
    audioSeconds += (double) total / sampleRate;
    if (audioSeconds >= 1.0)
    {
        load.store ((float) (busySeconds / audioSeconds), std::memory_order_relaxed);
        busySeconds = audioSeconds = 0.0;
    }
}

void Processor::runChunk (float* outL, float* outR, const float* inL, const float* inR, int off, int n)
{
    double* L = chunkL;
    double* R = chunkR;

    hasSide = sideInL != nullptr;
    if (hasSide)
    {
        cleanInto (sideL, sideInL + off, n);
        cleanInto (sideR, sideInR + off, n);
        sideClear = false;
    }
    else if (! sideClear)
    {
        // Zeroed whole once; engines only read them, so they stay zero until a side-chain comes.
        std::fill (std::begin (sideL), std::end (sideL), 0.0);
        std::fill (std::begin (sideR), std::end (sideR), 0.0);
        sideClear = true;
    }

    cleanInto (L, inL, n);
    if (inR != nullptr)
        cleanInto (R, inR, n);
    else if (n > 0)
        std::copy (L, L + n, R);
    chunkInPeak = std::max (chunkInPeak, std::max (peakOf (L, n), peakOf (R, n)));

    // Latency changes: fade down, switch on a chunk that starts silent, wait for the emptied
    // delay lines to refill, fade up.
    const int want = std::clamp (latencyFor (params), 0, maxLatency);
    const double step = (double) n / (sampleRate * 0.01);
    if (waitSamples > 0)
        waitSamples -= n;

    const double fadeAtStart = fade;
    if (want == appliedLatency && waitSamples <= 0)
    {
        fade = std::min (1.0, fade + step);
    }
    else
    {
        fade = std::max (0.0, fade - step);
        if (want != appliedLatency && (fadeAtStart == 0.0 || ! started))
        {
            appliedLatency = want;
            reportedLatency.store (want);
            waitSamples = started ? want : 0;
            reset();
            std::fill (dryRingL.begin(), dryRingL.end(), 0.0f);
            std::fill (dryRingR.begin(), dryRingR.end(), 0.0f);
            fade = started ? 0.0 : 1.0;
        }
    }
    started = true;

    alignDry (L, R, n);

    run (L, R, n);

    const double k = glideFactor (n);
    const double mix0 = mix, gain0 = gain, bypass0 = bypassAmount;
    mix = glide (mix, mixTarget(), k);
    gain = glide (gain, gainTarget(), k);
    bypassAmount = glide (bypassAmount, bypassTarget(), k);

    bool broken;
    if (mix == mix0 && gain == gain0 && bypassAmount == bypass0 && fade == fadeAtStart)
    {
        // Steady: every ramp stands still, so each sample's factors are those of any t.
        const double wet = mix0 * (1.0 - bypass0);
        const double level = gain0 + bypass0 * (1.0 - gain0);
        const double fadeGain = fadeAtStart * fadeAtStart * (3.0 - 2.0 * fadeAtStart);
        // A sample out of range: the chunk again the long way, which counts the peaks as ever.
        broken = ! steadyOutput (outL, outR, L, R, n, wet, level, fadeGain)
                 && ! rampedOutput (outL, outR, L, R, n, mix0, gain0, bypass0, fadeAtStart);
    }
    else
        broken = ! rampedOutput (outL, outR, L, R, n, mix0, gain0, bypass0, fadeAtStart);

    if (broken)
    {
        // The whole chunk leaves silent and the engine starts over.
        std::fill (outL, outL + n, 0.0f);
        if (outR != nullptr)
            std::fill (outR, outR + n, 0.0f);
        reset();
        std::fill (dryRingL.begin(), dryRingL.end(), 0.0f);
        std::fill (dryRingR.begin(), dryRingR.end(), 0.0f);
        if (! std::isfinite (mix)) mix = 1.0;
        if (! std::isfinite (gain)) gain = 1.0;
        if (! std::isfinite (bypassAmount)) bypassAmount = 0.0;
    }

    raise (inPeak, (float) chunkInPeak);
    raise (outPeak, (float) chunkOutPeak);

    afterOutput (outL, outR != nullptr ? outR : outL, n);

    chunkInPeak = chunkOutPeak = 0.0;
    liveChunks.fetch_add (1, std::memory_order_relaxed);
    spanSamples.fetch_add (n, std::memory_order_relaxed);
}

void Processor::alignDry (const double* L, const double* R, int n)
{
    // Every sample is written before any is read; no read position of this chunk lies ahead of its
    // write position, since the latency is far below the ring's length less a chunk.
    const int first = std::min (n, ringSize - ringPos);
    float* ringL = dryRingL.data();
    float* ringR = dryRingR.data();
    for (int i = 0; i < first; ++i)
    {
        ringL[ringPos + i] = (float) L[i];
        ringR[ringPos + i] = (float) R[i];
    }
    for (int i = first; i < n; ++i)
    {
        ringL[i - first] = (float) L[i];
        ringR[i - first] = (float) R[i];
    }

    const int from = (ringPos - appliedLatency) & ringMask;
    const int span = std::min (n, ringSize - from);
    for (int i = 0; i < span; ++i)
    {
        dryL[i] = (double) ringL[from + i];
        dryR[i] = (double) ringR[from + i];
    }
    for (int i = span; i < n; ++i)
    {
        dryL[i] = (double) ringL[i - span];
        dryR[i] = (double) ringR[i - span];
    }
    ringPos = (ringPos + n) & ringMask;
}

bool Processor::steadyOutput (float* outL, float* outR, const double* L, const double* R, int n, double wet,
                              double level, double fadeGain)
{
    float* right = outR != nullptr ? outR : spareR;
    Two peak {};
    long outside = 0; // not strictly inside ±1e9 (not-a-number included)
    const auto one = [&] (Two dl, Two l, Two dr, Two r) {
        const Two yL = (dl + wet * (l - dl)) * level * fadeGain;
        const Two yR = (dr + wet * (r - dr)) * level * fadeGain;
        const Two aL = absTwo (yL), aR = absTwo (yR);
        const auto inside = (aL < 1e9) & (aR < 1e9);
        outside |= ~(inside[0] & inside[1]);
        peak = maxTwo (peak, maxTwo (aL, aR));
        return std::pair<Two, Two> { yL, yR };
    };
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const auto [yL, yR] = one (loadTwo (dryL + i), loadTwo (L + i), loadTwo (dryR + i), loadTwo (R + i));
        storeTwo (outL + i, yL);
        storeTwo (right + i, yR);
    }
    if (i < n)
    {
        const auto [yL, yR] = one (Two { dryL[i], 0.0 }, Two { L[i], 0.0 }, Two { dryR[i], 0.0 }, Two { R[i], 0.0 });
        outL[i] = (float) yL[0];
        right[i] = (float) yR[0];
    }
    if (outside != 0)
        return false;
    chunkOutPeak = std::max (chunkOutPeak, std::max (peak[0], peak[1]));
    return true;
}

bool Processor::rampedOutput (float* outL, float* outR, const double* L, const double* R, int n, double mix0,
                              double gain0, double bypass0, double fade0)
{
    bool broken = false;
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) (i + 1) / (double) n;
        const double b = bypass0 + (bypassAmount - bypass0) * t;
        const double m = mix0 + (mix - mix0) * t;
        const double g = gain0 + (gain - gain0) * t;
        const double f = fade0 + (fade - fade0) * t;

        const double wet = m * (1.0 - b);
        const double level = g + b * (1.0 - g);
        const double fadeGain = f * f * (3.0 - 2.0 * f);

        double yL = (dryL[i] + wet * (L[i] - dryL[i])) * level * fadeGain;
        double yR = (dryR[i] + wet * (R[i] - dryR[i])) * level * fadeGain;
        if (! (yL > -1e9 && yL < 1e9) || ! (yR > -1e9 && yR < 1e9))
        {
            yL = yR = 0.0;
            broken = true;
        }
        outL[i] = (float) yL;
        if (outR != nullptr)
            outR[i] = (float) yR;
        chunkOutPeak = std::max ({ chunkOutPeak, std::abs (yL), std::abs (yR) });
    }
    return ! broken;
}

void Processor::report (juce::DynamicObject* out)
{
    out->setProperty ("type", "meter");
    out->setProperty ("inPk", (double) inPeak.exchange (0.0f));
    out->setProperty ("outPk", (double) outPeak.exchange (0.0f));
    out->setProperty ("latency", reportedLatency.load());
    out->setProperty ("load", (double) load.load (std::memory_order_relaxed));
    out->setProperty ("overruns", 0);
    out->setProperty ("sr", reportedRate.load());
    out->setProperty ("live", liveChunks.exchange (0) > 0);
    out->setProperty ("span", spanSamples.exchange (0));
    reportExtra (out);
}

void Processor::message (const juce::var& v)
{
    const auto type = v.getProperty ("type", {}).toString();
    if (type == "set")
        set (v.getProperty ("k", {}).toString(), v.getProperty ("v", {}));
    else
        onMessage (v);
}

} // namespace ov::fx
