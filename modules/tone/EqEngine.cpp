#include "EqEngine.h"

#include "EqLayout.h"
#include "dsp/OvBiquad.h"

#include <algorithm>
#include <cmath>

namespace quarl
{

namespace
{
// Butterworth sections: one for 12 dB/oct, two for 24 dB/oct (Q given in decibels).
const double qButter2 = 20.0 * std::log10 (0.7071067811865476);
const double qButter4a = 20.0 * std::log10 (0.541196100146197);
const double qButter4b = 20.0 * std::log10 (1.3065629648763766);

constexpr double smoothTau = 1.0 / 150.0;

double sane (float v, double fallback, double lo, double hi) noexcept
{
    const double x = std::isfinite (v) ? (double) v : fallback;
    return std::clamp (x, lo, hi);
}

bool on (float v) noexcept { return v > 0.5f; }

void store (double* dst, const ov::BiquadCoeffs& c) noexcept
{
    dst[0] = c.b0;
    dst[1] = c.b1;
    dst[2] = c.b2;
    dst[3] = c.a1;
    dst[4] = c.a2;
}
} // namespace

void Engine::Runner::clear() noexcept
{
    clear (0);
    clear (1);
}

void Engine::Runner::clear (int ch) noexcept
{
    x1[ch] = x2[ch] = y1[ch] = y2[ch] = 0.0;
}

void Engine::Runner::prime (int ch, double v) noexcept
{
    x1[ch] = x2[ch] = y1[ch] = y2[ch] = v;
}

void Engine::Runner::run (int ch, double* x, int m, const double* t) noexcept
{
    double s1 = x1[ch], s2 = x2[ch], r1 = y1[ch], r2 = y2[ch];
    const bool steady = std::equal (from, from + 5, to);
    if (steady)
    {
        const double b0 = to[0], b1 = to[1], b2 = to[2], a1 = to[3], a2 = to[4];
        for (int i = 0; i < m; ++i)
        {
            const double in = x[i];
            const double y = b0 * in + b1 * s1 + b2 * s2 - a1 * r1 - a2 * r2;
            s2 = s1;
            s1 = in;
            r2 = r1;
            r1 = y;
            x[i] = y;
        }
    }
    else
    {
        double d[5];
        for (int k = 0; k < 5; ++k)
            d[k] = to[k] - from[k];
        for (int i = 0; i < m; ++i)
        {
            const double u = t[i];
            const double in = x[i];
            const double y = (from[0] + d[0] * u) * in + (from[1] + d[1] * u) * s1 + (from[2] + d[2] * u) * s2
                             - (from[3] + d[3] * u) * r1 - (from[4] + d[4] * u) * r2;
            s2 = s1;
            s1 = in;
            r2 = r1;
            r1 = y;
            x[i] = y;
        }
    }
    x1[ch] = s1;
    x2[ch] = s2;
    y1[ch] = r1;
    y2[ch] = r2;
}

void Engine::Runner::run2 (double* a, double* b, int m, const double* t) noexcept
{
    double sa1 = x1[0], sa2 = x2[0], ra1 = y1[0], ra2 = y2[0];
    double sb1 = x1[1], sb2 = x2[1], rb1 = y1[1], rb2 = y2[1];
    double d[5];
    for (int k = 0; k < 5; ++k)
        d[k] = to[k] - from[k];
    const bool steady = std::equal (from, from + 5, to);
    for (int i = 0; i < m; ++i)
    {
        const double u = steady ? 0.0 : t[i];
        const double b0 = from[0] + d[0] * u, b1 = from[1] + d[1] * u, b2 = from[2] + d[2] * u;
        const double a1 = from[3] + d[3] * u, a2 = from[4] + d[4] * u;
        const double ia = a[i], ib = b[i];
        const double ya = b0 * ia + b1 * sa1 + b2 * sa2 - a1 * ra1 - a2 * ra2;
        const double yb = b0 * ib + b1 * sb1 + b2 * sb2 - a1 * rb1 - a2 * rb2;
        sa2 = sa1;
        sa1 = ia;
        ra2 = ra1;
        ra1 = ya;
        sb2 = sb1;
        sb1 = ib;
        rb2 = rb1;
        rb1 = yb;
        a[i] = ya;
        b[i] = yb;
    }
    x1[0] = sa1;
    x2[0] = sa2;
    y1[0] = ra1;
    y2[0] = ra2;
    x1[1] = sb1;
    x2[1] = sb2;
    y1[1] = rb1;
    y2[1] = rb2;
}

double Engine::Smoother::next (double target, double decay) noexcept
{
    if (has && std::isfinite (value))
        value = target + (value - target) * decay;
    else
        value = target;
    has = true;
    return value;
}

Engine::Engine()
{
    for (auto& r : runners)
    {
        std::fill (r.from, r.from + 5, 0.0);
        std::fill (r.to, r.to + 5, 0.0);
        r.clear();
    }
    outputGain.value = 1.0;
}

Engine::~Engine() = default;

void Engine::prepare (double rate, int, int numChannels)
{
    sampleRate = rate > 1000.0 ? rate : 48000.0;
    channels = numChannels < 2 ? 1 : 2;
    for (auto& r : runners)
        r.clear();
    cutsPrimed = false;
    firstBlock = true;
    for (auto& s : smoothers)
        s = {};
    outputGain = {};
    outputGain.value = 1.0;
    gainPrev = 1.0;
    analyser.prepare (sampleRate);
}

void Engine::designSubBlock (const float* p, int m)
{
    const double decay = std::exp (-((double) m / sampleRate) / smoothTau);
    auto logSmooth = [&] (Smoothed s, float v, double fallback, double lo, double hi) {
        return std::exp (smoothers[s].next (std::log (sane (v, fallback, lo, hi)), decay));
    };
    auto linSmooth = [&] (Smoothed s, float v, double fallback, double lo, double hi) {
        return smoothers[s].next (sane (v, fallback, lo, hi), decay);
    };

    // 1. Sanitise and smooth.
    const double lcFreq = logSmooth (sLcFreq, p[lcfreqIndex], 40.0, 20.0, 1000.0);
    const double lsGain = linSmooth (sLsGain, p[lsgainIndex], 0.0, -15.0, 15.0);
    const double lsFreq = logSmooth (sLsFreq, p[lsfreqIndex], 100.0, 30.0, 600.0);
    const double lmGain = linSmooth (sLmGain, p[lmgainIndex], 0.0, -15.0, 15.0);
    const double lmFreq = logSmooth (sLmFreq, p[lmfreqIndex], 350.0, 80.0, 2500.0);
    const double lmQ = linSmooth (sLmQ, p[lmqIndex], 1.0, 0.3, 8.0);
    const double hmGain = linSmooth (sHmGain, p[hmgainIndex], 0.0, -15.0, 15.0);
    const double hmFreq = logSmooth (sHmFreq, p[hmfreqIndex], 2800.0, 600.0, 12000.0);
    const double hmQ = linSmooth (sHmQ, p[hmqIndex], 1.0, 0.3, 8.0);
    const double hsGain = linSmooth (sHsGain, p[hsgainIndex], 0.0, -15.0, 15.0);
    const double hsFreq = logSmooth (sHsFreq, p[hsfreqIndex], 9000.0, 1500.0, 18000.0);
    const double hcFreq = logSmooth (sHcFreq, p[hcfreqIndex], 18000.0, 1500.0, 22000.0);
    slope24 = on (p[lcslopeIndex]);

    const bool wasActive[sectionCount] = { active[0], active[1], active[2], active[3],
                                           active[4], active[5], active[6], active[7] };

    // 2. Cut switching, with 20 ms fades.
    const bool lowWanted = on (p[lconIndex]);
    const bool highWanted = on (p[hconIndex]) && hcFreq < 0.45 * sampleRate;
    if (! cutsPrimed)
    {
        lowFade = lowWanted ? 1.0 : 0.0;
        highFade = highWanted ? 1.0 : 0.0;
        cutsPrimed = true;
    }
    const double step = (double) m / (0.02 * sampleRate);
    lowFadePrev = lowFade;
    highFadePrev = highFade;
    lowFade = std::clamp (lowFade + (lowWanted ? step : -step), 0.0, 1.0);
    highFade = std::clamp (highFade + (highWanted ? step : -step), 0.0, 1.0);

    // 3. Low cut.
    const bool lowActive = lowFade > 0.0 || lowFadePrev > 0.0;
    if (lowActive)
    {
        if (slope24 && ! wasActive[lowCut2])
            runners[lowCut2].clear();
        designs[lowCut1] = ov::Biquad::design (ov::Biquad::highPass, lcFreq, sampleRate, slope24 ? qButter4a : qButter2);
        active[lowCut1] = true;
        active[lowCut2] = slope24;
        if (slope24)
            designs[lowCut2] = ov::Biquad::design (ov::Biquad::highPass, lcFreq, sampleRate, qButter4b);
    }
    else
    {
        active[lowCut1] = active[lowCut2] = false;
    }

    // 4. The middle sections always run.
    designs[lowShelf] = ov::Biquad::design (ov::Biquad::lowShelf, lsFreq, sampleRate, 1.0, lsGain);
    designs[lowMid] = ov::Biquad::design (ov::Biquad::peak, lmFreq, sampleRate, lmQ, lmGain);
    designs[highMid] = ov::Biquad::design (ov::Biquad::peak, hmFreq, sampleRate, hmQ, hmGain);
    designs[highShelf] = ov::Biquad::design (ov::Biquad::highShelf, hsFreq, sampleRate, 1.0, hsGain);
    active[lowShelf] = active[lowMid] = active[highMid] = active[highShelf] = true;

    // 5. High cut.
    const bool highActive = highFade > 0.0 || highFadePrev > 0.0;
    if (highActive)
    {
        designs[highCut1] = ov::Biquad::design (ov::Biquad::lowPass, hcFreq, sampleRate, qButter4a);
        designs[highCut2] = ov::Biquad::design (ov::Biquad::lowPass, hcFreq, sampleRate, qButter4b);
        if (! wasActive[highCut1])
            primeHighCut[0] = primeHighCut[1] = true;
    }
    active[highCut1] = active[highCut2] = highActive;

    // 6. Sections that sit out forget their past.
    if (! lowActive)
    {
        runners[lowCut1].clear();
        runners[lowCut2].clear();
    }
    if (! highActive)
    {
        runners[highCut1].clear();
        runners[highCut2].clear();
    }

    // 7. Coefficient ramps.
    for (int s = 0; s < sectionCount; ++s)
    {
        auto& r = runners[s];
        if (firstBlock)
        {
            store (r.from, designs[s]);
            store (r.to, designs[s]);
        }
        else
        {
            std::copy (r.to, r.to + 5, r.from);
            store (r.to, designs[s]);
        }
    }
    firstBlock = false;
}

void Engine::process (juce::AudioBuffer<float>& buffer, const float* params, const ov::HostInfo*)
{
    const int total = buffer.getNumSamples();
    const int used = std::min (buffer.getNumChannels(), channels);
    if (total <= 0 || used <= 0)
        return;

    float* out[2] = { buffer.getWritePointer (0), used > 1 ? buffer.getWritePointer (1) : nullptr };

    double t[subBlock];
    double x[subBlock];
    double x2[subBlock];

    for (int off = 0; off < total; off += subBlock)
    {
        const int m = std::min (subBlock, total - off);
        for (int i = 0; i < m; ++i)
            t[i] = (double) (i + 1) / (double) m;

        designSubBlock (params, m);

        // 8. Output gain, ramped inside the sub-block.
        const double dt = (double) m / sampleRate;
        const double gainTarget = std::pow (10.0, sane (params[outputIndex], 0.0, -18.0, 18.0) / 20.0);
        const double gainNow = outputGain.next (gainTarget, std::exp (-dt / smoothTau));
        const double gainFrom = gainPrev;
        gainPrev = gainNow;

        // 9. The chain.
        double* lanes[2] = { x, x2 };
        for (int ch = 0; ch < used; ++ch)
        {
            const float* in = out[ch] + off;
            for (int i = 0; i < m; ++i)
            {
                const double v = (double) in[i];
                lanes[ch][i] = (std::isfinite (v) && std::abs (v) <= 1000.0) ? v : 0.0;
            }
        }
        runChain (lanes, used, m, t);
        for (int ch = 0; ch < used; ++ch)
        {
            float* io = out[ch] + off;
            for (int i = 0; i < m; ++i)
                io[i] = (float) (lanes[ch][i] * (gainFrom + (gainNow - gainFrom) * t[i]));
        }
    }

    // 10. A section whose memory broke starts again from zero.
    for (auto& r : runners)
        for (int ch = 0; ch < 2; ++ch)
            if (! std::isfinite (r.y1[ch]) || ! std::isfinite (r.y2[ch]))
                r.clear (ch);

    // 11. The analyser sees the output.
    analyser.feed (out[0], out[1], total);
}

void Engine::runChain (double* const* x, int used, int m, const double* t) noexcept
{
    auto section = [&] (Runner& r, double* const* lane) {
        if (used == 2)
            r.run2 (lane[0], lane[1], m, t);
        else
            r.run (0, lane[0], m, t);
    };
    double h0[subBlock], h1[subBlock];
    double* h[2] = { h0, h1 };

    auto cut = [&] (Section first, bool second, double fadeFrom, double fadeTo) {
        for (int ch = 0; ch < used; ++ch)
            std::copy (x[ch], x[ch] + m, h[ch]);
        section (runners[first], h);
        if (second)
            section (runners[first + 1], h);
        for (int ch = 0; ch < used; ++ch)
            for (int i = 0; i < m; ++i)
                x[ch][i] += (h[ch][i] - x[ch][i]) * (fadeFrom + (fadeTo - fadeFrom) * t[i]);
    };

    if (active[lowCut1])
        cut (lowCut1, active[lowCut2], lowFadePrev, lowFade);

    section (runners[lowShelf], x);
    section (runners[lowMid], x);
    section (runners[highMid], x);
    section (runners[highShelf], x);

    if (active[highCut1])
    {
        for (int ch = 0; ch < used; ++ch)
            if (primeHighCut[ch])
            {
                runners[highCut1].prime (ch, x[ch][0]);
                runners[highCut2].prime (ch, x[ch][0]);
                primeHighCut[ch] = false;
            }
        cut (highCut1, true, highFadePrev, highFade);
    }
}

void Engine::idle (const float*)
{
    analyser.idle();
}

void Engine::report (juce::DynamicObject* out)
{
    analyser.report (out);
}

void Engine::message (const juce::var& v)
{
    if (v.getProperty ("cmd", {}).toString() == "bands")
        analyser.requestBands();
}

} // namespace quarl
