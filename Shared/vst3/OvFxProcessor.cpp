#include "OvFxProcessor.h"

#include "OvLoadMeter.h"
#include "dsp/OvAtomicMax.h"
#include "dsp/OvGlide.h"
#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace ov::fx
{

namespace
{
/** How close the frame's mix, gain and bypass glides come to their targets before landing on them. */
constexpr double glideSnap = 1e-5;

/** Two doubles side by side (one SSE2 register); the sample loops run on pairs. */
using Two = double __attribute__ ((vector_size (16)));

inline Two loadTwo (const double* p) noexcept
{
    Two v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

/** One sample as a pair, padded with a zero: the last of an odd count. */
template <typename T>
inline Two loadTail (const T* p) noexcept
{
    return Two { (double) p[0], 0.0 };
}

inline Two absTwo (Two v) noexcept
{
    return Two { std::abs (v[0]), std::abs (v[1]) };
}

/** The larger and the smaller of each lane (a > b ? a : b and a < b ? a : b, as maxpd and minpd
    do); for numbers (no not-a-number) the same as std::max and std::min. */
inline Two maxTwo (Two a, Two b) noexcept
{
    return (Two) _mm_max_pd ((__m128d) a, (__m128d) b);
}

inline Two minTwo (Two a, Two b) noexcept
{
    return (Two) _mm_min_pd ((__m128d) a, (__m128d) b);
}

/** The engines' input: not-a-number and values within 1e-20 of zero become 0, the rest is held
    to +-64. Not-a-number fails the size test, so it becomes 0 like a tiny value. */
inline Two cleanTwo (Two d) noexcept
{
    const Two low { -64.0, -64.0 }, high { 64.0, 64.0 };
    const Two held = minTwo (maxTwo (d, low), high);
    return absTwo (d) >= 1e-20 ? held : Two {};
}

/** The smallest float that is 1e-20 or more: for a float x, |x| >= 1e-20 exactly when
    |x| >= tinyFloat, so the input can be cleaned before it is widened. */
const float tinyFloat = [] {
    float f = (float) 1e-20;
    return (double) f < 1e-20 ? std::nextafter (f, 1.0f) : f;
}();

/** Four input samples cleaned as floats: the same values as cleanTwo gives (the bounds and every
    float are floats). Their magnitudes go into peak. */
inline __m128 cleanFour (const float* in, __m128& peak) noexcept
{
    const __m128 x = _mm_loadu_ps (in);
    const __m128 a = _mm_and_ps (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    const __m128 keep = _mm_cmple_ps (_mm_set1_ps (tinyFloat), a); // false for not-a-number
    const __m128 c = _mm_and_ps (_mm_min_ps (_mm_max_ps (x, _mm_set1_ps (-64.0f)), _mm_set1_ps (64.0f)), keep);
    peak = _mm_max_ps (peak, _mm_and_ps (a, keep)); // held to 64 once, on the chunk's peak
    return c;
}

inline void storeFour (double* p, __m128 c) noexcept
{
    _mm_storeu_pd (p, _mm_cvtps_pd (c));
    _mm_storeu_pd (p + 2, _mm_cvtps_pd (_mm_movehl_ps (c, c)));
}

inline void storeFour (float* p, __m128 c) noexcept
{
    _mm_storeu_ps (p, c);
}

/** Cleans n input samples into out and returns their peak. A cleaned sample is a float value
    (the input's own, 0 or +-64), so copy, double or float, receives it exactly. */
template <typename Copy>
inline double cleanSpan (double* __restrict out, Copy* __restrict copy, const float* __restrict in, int n) noexcept
{
    __m128 peak4 = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 c = cleanFour (in + i, peak4);
        storeFour (out + i, c);
        storeFour (copy + i, c);
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peak4);
    double peak = std::min ((double) std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3])), 64.0);
    for (; i < n; ++i)
    {
        const double c = cleanTwo (loadTail (in + i))[0];
        out[i] = c;
        copy[i] = (Copy) c;
        peak = std::max (peak, std::abs (c));
    }
    return peak;
}

/** The side-chain input, cleaned like the main input. */
inline void cleanInto (double* __restrict out, const float* __restrict in, int n) noexcept
{
    __m128 peak = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
        storeFour (out + i, cleanFour (in + i, peak));
    for (; i < n; ++i)
        out[i] = cleanTwo (loadTail (in + i))[0];
}

/** Widens n ring samples into out. */
inline void widen (double* __restrict out, const float* __restrict ring, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = (double) ring[i];
}

/** A settled chunk's output: (dry + wet * (engine - dry)) times up to two factors, as floats.
    A factor of exactly 1 changes no sample, so `scales` says how many of wet, f1 and f2 to apply
    (bit 0 wet, then the count of factors in the bits above). The meter and the range test work on
    the rounded floats: rounding keeps the order, so the largest float is the largest sample
    rounded, and a float under 1e9 (a float itself) is a sample under it. False when a sample may
    be out of range (the peaks are then left alone): a non-finite sample shows in the sum of
    magnitudes, a large one in the peak. */
template <int scales>
inline bool settledSpan (float* __restrict outL, float* __restrict outR, const double* __restrict dL,
                         const double* __restrict L, const double* __restrict dR, const double* __restrict R, int n,
                         double wet, double f1, double f2, double& peakOut) noexcept
{
    const auto mixed = [&] (Two d, Two x) {
        Two y = x - d;
        if constexpr ((scales & 1) != 0)
            y = wet * y;
        y = d + y;
        if constexpr ((scales >> 1) >= 1)
            y = y * f1;
        if constexpr ((scales >> 1) >= 2)
            y = y * f2;
        return y;
    };
    const auto four = [&] (const double* d, const double* x) {
        return _mm_movelh_ps (_mm_cvtpd_ps ((__m128d) mixed (loadTwo (d), loadTwo (x))),
                              _mm_cvtpd_ps ((__m128d) mixed (loadTwo (d + 2), loadTwo (x + 2))));
    };
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 peak = _mm_setzero_ps(), sum = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 yL = four (dL + i, L + i), yR = four (dR + i, R + i);
        _mm_storeu_ps (outL + i, yL);
        _mm_storeu_ps (outR + i, yR);
        const __m128 aL = _mm_and_ps (yL, magnitude), aR = _mm_and_ps (yR, magnitude);
        peak = _mm_max_ps (peak, _mm_max_ps (aL, aR));
        sum = _mm_add_ps (sum, _mm_add_ps (aL, aR));
    }
    alignas (16) float p[4], s[4];
    _mm_store_ps (p, peak);
    _mm_store_ps (s, sum);
    float top = std::max (std::max (p[0], p[1]), std::max (p[2], p[3]));
    float total = (s[0] + s[1]) + (s[2] + s[3]);
    for (; i < n; ++i)
    {
        outL[i] = (float) mixed (loadTail (dL + i), loadTail (L + i))[0];
        outR[i] = (float) mixed (loadTail (dR + i), loadTail (R + i))[0];
        const float aL = std::abs (outL[i]), aR = std::abs (outR[i]);
        top = std::max ({ top, aL, aR });
        total += aL + aR;
    }
    // At most 256 magnitudes under 1e9 each: the sum of sound ones stays far from overflow.
    if (! (top < 1e9f && total < 1e30f))
        return false;
    peakOut = std::max (peakOut, (double) top);
    return true;
}

inline void raise (std::atomic<float>& peak, float v) noexcept
{
    raiseAtomicMax (peak, v);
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
    asleep = false;
    quietSamples = 0;
    dryRingL.assign ((size_t) ringSize, 0.0f);
    dryRingR.assign ((size_t) ringSize, 0.0f);
    std::fill (currentParams.begin(), currentParams.end(), 0.0f);
    currentIsLast = false;
    params = currentParams.data();
    ++paramSerial;
    start();
    reset();
    reportedLatency.exchange (0);
    loadMeter.restart();
}

int Processor::update (const float* p)
{
    std::copy (p, p + paramCount, currentParams.begin());
    params = currentParams.data();
    ++paramSerial;
    changed (params);
    const int want = std::clamp (latencyFor (params), 0, maxLatency);
    std::fill (currentParams.begin(), currentParams.end(), 0.0f);
    currentIsLast = false;
    ++paramSerial;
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
    return ov::glide (bypassAmount, bypassTarget(), glideFactor (n), glideSnap);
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

    const uint64_t t0 = LoadMeter::now();

    host = hostInfo != nullptr ? *hostInfo : HostInfo {};
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;

    // Most blocks bring the values the last one left in place: nothing to copy then.
    params = currentParams.data();
    if (! (primed && currentIsLast && sameBits (p, lastParams.data(), paramCount)))
    {
        std::copy (p, p + paramCount, currentParams.begin());
        if (! primed)
        {
            mix = mixTarget();
            gain = gainTarget();
            bypassAmount = bypassTarget();
            primed = true;
            std::copy (currentParams.begin(), currentParams.end(), lastParams.begin());
            ++paramSerial;
            changed (params);
        }
        else if (! sameBits (currentParams.data(), lastParams.data(), paramCount))
        {
            std::copy (currentParams.begin(), currentParams.end(), lastParams.begin());
            ++paramSerial;
            changed (params);
            // New values start glides the engine must follow, silence or not.
            asleep = false;
            quietSamples = 0;
        }
        currentIsLast = true;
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

    float figure = 0.0f;
    if (loadMeter.add (t0, (double) total / sampleRate, figure))
        load.store (figure, std::memory_order_relaxed);
}

void Processor::runChunk (float* outL, float* outR, const float* inL, const float* inR, int off, int n)
{
    double* L = chunkL;
    double* R = chunkR;

    if (asleep)
    {
        if (sideInL == nullptr && sleepThrough (inL, inR, n))
        {
            if (outL != inL)
                std::fill (outL, outL + n, 0.0f);
            if (outR != nullptr && outR != inR)
                std::fill (outR, outR + n, 0.0f);
            slept (n);
            return;
        }
        asleep = false;
        quietSamples = 0;
    }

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
            // The first chunk after a prepare finds the rings as the prepare left them, empty:
            // only a later switch has to empty them (a megabyte, not to be done twice in a row).
            if (started)
            {
                std::fill (dryRingL.begin(), dryRingL.end(), 0.0f);
                std::fill (dryRingR.begin(), dryRingR.end(), 0.0f);
            }
            fade = started ? 0.0 : 1.0;
        }
    }
    started = true;

    // After the latency switch, which may empty the dry rings.
    takeInput (L, R, inL, inR, n);

    run (L, R, n);

    const double k = glideFactor (n);
    const double mix0 = mix, gain0 = gain, bypass0 = bypassAmount;
    mix = ov::glide (mix, mixTarget(), k, glideSnap);
    gain = ov::glide (gain, gainTarget(), k, glideSnap);
    bypassAmount = ov::glide (bypassAmount, bypassTarget(), k, glideSnap);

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
    if (! broken)
        mayFallAsleep (n);

    chunkInPeak = chunkOutPeak = 0.0;
    countRun (n);
}

void Processor::countRun (int n) noexcept
{
    // Only this thread writes the totals, so a load and a store do (no locked instruction).
    chunksRun.store (chunksRun.load (std::memory_order_relaxed) + 1u, std::memory_order_relaxed);
    samplesRun.store (samplesRun.load (std::memory_order_relaxed) + (uint32_t) n, std::memory_order_relaxed);
}

bool Processor::sleepThrough (const float* inL, const float* inR, int n) noexcept
{
    // Any bit but the sign's set in any sample wakes the engine.
    if (! silentBlock (inL, n) || (inR != nullptr && ! silentBlock (inR, n)))
        return false;
    // The dry rings stay where they are: the latency's worth of samples behind their position is
    // silence, which is what a wake-up reads first.
    countRun (n);
    return true;
}

void Processor::mayFallAsleep (int n)
{
    const bool quiet = chunkInPeak == 0.0 && chunkOutPeak == 0.0 && ! hasSide && fade == 1.0 && waitSamples <= 0
                       && mix == mixTarget() && gain == gainTarget() && bypassAmount == bypassTarget();
    quietSamples = quiet ? std::min (quietSamples + n, ringSize) : 0;
    // Once the dry rings hold nothing but silence, the engine decides.
    if (sleepAllowed && quietSamples > appliedLatency + chunkSize && settled())
        asleep = true;
}

void Processor::takeInput (double* L, double* R, const float* inL, const float* inR, int n)
{
    // A mono block gives the engine the left channel twice; cleaning it again gives the same values.
    if (inR == nullptr)
        inR = inL;

    if (appliedLatency == 0)
    {
        // The dry signal is the input itself. The rings are not written: they are emptied at every
        // change of the latency, so nothing written now could ever be read.
        chunkInPeak = std::max ({ chunkInPeak, cleanSpan (L, dryL, inL, n), cleanSpan (R, dryR, inR, n) });
        ringPos = (ringPos + n) & ringMask;
        return;
    }

    // Every sample is written before any is read; no read position of this chunk lies ahead of its
    // write position, since the latency is far below the ring's length less a chunk.
    float* ringL = dryRingL.data();
    float* ringR = dryRingR.data();
    const int first = std::min (n, ringSize - ringPos);
    double peak = std::max (cleanSpan (L, ringL + ringPos, inL, first), cleanSpan (R, ringR + ringPos, inR, first));
    if (first < n)
        peak = std::max ({ peak, cleanSpan (L + first, ringL, inL + first, n - first),
                           cleanSpan (R + first, ringR, inR + first, n - first) });
    chunkInPeak = std::max (chunkInPeak, peak);

    const int from = (ringPos - appliedLatency) & ringMask;
    const int span = std::min (n, ringSize - from);
    widen (dryL, ringL + from, span);
    widen (dryR, ringR + from, span);
    widen (dryL + span, ringL, n - span);
    widen (dryR + span, ringR, n - span);
    ringPos = (ringPos + n) & ringMask;
}

bool Processor::steadyOutput (float* outL, float* outR, const double* L, const double* R, int n, double wet,
                              double level, double fadeGain)
{
    // Multiplying by exactly 1 changes nothing, so only the factors that differ from it are applied,
    // in their order.
    float* right = outR != nullptr ? outR : spareR;
    double f[2] = { 1.0, 1.0 };
    int count = 0;
    for (double factor : { level, fadeGain })
        if (factor != 1.0)
            f[count++] = factor;
    const auto span = [&] (auto scales) {
        return settledSpan<decltype (scales)::value> (outL, right, dryL, L, dryR, R, n, wet, f[0], f[1], chunkOutPeak);
    };
    switch (count * 2 + (wet != 1.0 ? 1 : 0))
    {
        case 0: return span (std::integral_constant<int, 0>());
        case 1: return span (std::integral_constant<int, 1>());
        case 2: return span (std::integral_constant<int, 2>());
        case 3: return span (std::integral_constant<int, 3>());
        case 4: return span (std::integral_constant<int, 4>());
        default: return span (std::integral_constant<int, 5>());
    }
}

bool Processor::rampedOutput (float* outL, float* outR, const double* L, const double* R, int n, double mix0,
                              double gain0, double bypass0, double fade0)
{
    // Two samples at a time, each lane doing one sample's operations in their order. A sample out
    // of range (not-a-number fails both tests) silences both channels and breaks the chunk.
    using Mask = long __attribute__ ((vector_size (16)));
    float* right = outR != nullptr ? outR : spareR;
    const double count = (double) n;
    Two peak {};
    Mask broken {};
    const auto pair = [&] (Two t, Two dl, Two l, Two dr, Two r, Mask use) {
        const Two b = bypass0 + (bypassAmount - bypass0) * t;
        const Two m = mix0 + (mix - mix0) * t;
        const Two g = gain0 + (gain - gain0) * t;
        const Two f = fade0 + (fade - fade0) * t;

        const Two wet = m * (1.0 - b);
        const Two level = g + b * (1.0 - g);
        const Two fadeGain = f * f * (3.0 - 2.0 * f);

        Two yL = (dl + wet * (l - dl)) * level * fadeGain;
        Two yR = (dr + wet * (r - dr)) * level * fadeGain;
        const Mask sound = (yL > -1e9) & (yL < 1e9) & (yR > -1e9) & (yR < 1e9);
        broken |= use & ~sound;
        yL = sound ? yL : Two {};
        yR = sound ? yR : Two {};
        peak = maxTwo (peak, maxTwo (absTwo (yL), absTwo (yR)));
        return std::pair<Two, Two> { yL, yR };
    };
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const Two t = Two { (double) (i + 1), (double) (i + 2) } / count;
        const auto [yL, yR] = pair (t, loadTwo (dryL + i), loadTwo (L + i), loadTwo (dryR + i), loadTwo (R + i), Mask { -1, -1 });
        _mm_storel_pi (reinterpret_cast<__m64*> (outL + i), _mm_cvtpd_ps ((__m128d) yL));
        _mm_storel_pi (reinterpret_cast<__m64*> (right + i), _mm_cvtpd_ps ((__m128d) yR));
    }
    if (i < n)
    {
        // The last of an odd count; the padding lane is silenced and counts for nothing.
        const Two t { (double) (i + 1) / count, 0.0 };
        const auto [yL, yR] = pair (t, loadTail (dryL + i), loadTail (L + i), loadTail (dryR + i), loadTail (R + i), Mask { -1, 0 });
        outL[i] = (float) yL[0];
        right[i] = (float) yR[0];
    }
    chunkOutPeak = std::max ({ chunkOutPeak, peak[0], peak[1] });
    return (broken[0] | broken[1]) == 0;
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
    // Chunks and samples since the last report: the running totals less what that report saw.
    const uint32_t chunks = chunksRun.load(), samples = samplesRun.load();
    out->setProperty ("live", chunks != chunksReported);
    out->setProperty ("span", (int) (samples - samplesReported));
    chunksReported = chunks;
    samplesReported = samples;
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
