#include "EqEngine.h"

#include "EqLayout.h"
#include "dsp/OvBiquad.h"
#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cmath>

namespace quarl
{

namespace
{
// Butterworth sections: one for 12 dB/oct, two for 24 dB/oct (Q given in decibels).
const double qButter2 = 20.0 * std::log10 (0.7071067811865476);
// At the corner a section's gain equals its Q, so the two multiply to 0.541 * 1.307 = 0.707, the
// -3 dB of a single Butterworth filter.
const double qButter4a = 20.0 * std::log10 (0.541196100146197);
const double qButter4b = 20.0 * std::log10 (1.3065629648763766);

constexpr double smoothTau = 1.0 / 150.0;

// NaN would pass through a clamp, so anything not finite is swapped for the fallback first.
// Infinity too gives the fallback, not the upper limit.
double sane (float v, double fallback, double lo, double hi) noexcept
{
    const double x = std::isfinite (v) ? (double) v : fallback;
    return std::clamp (x, lo, hi);
}

using ov::on;

// This order is the one runGroup() unpacks by index.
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
    x1 = x2 = y1 = y2 = Lanes {};
}

void Engine::Runner::clear (int ch) noexcept
{
    x1[ch] = x2[ch] = y1[ch] = y2[ch] = 0.0;
}

// Sets the memories as if the level v had been going in and coming out for a long time, which is
// the resting state of a low-pass with unity gain at DC.
void Engine::Runner::prime (int ch, double v) noexcept
{
    x1[ch] = x2[ch] = y1[ch] = y2[ch] = v;
}

bool Engine::Runner::steady() const noexcept
{
    return std::equal (from, from + 5, to);
}

// The first call lands on the target without a glide, and so does one after the value stopped
// being finite.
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
    restKept = false;
    asleep = false;
    for (auto& s : smoothers)
        s = {};
    outputGain = {};
    outputGain.value = 1.0;
    gainPrev = 1.0;
    for (auto& k : keys)
        k = {};
    decayFor = {};
    analyser.prepare (sampleRate);
}

// Leaves its result in designs[s], from where the ramp step of designSubBlock() picks it up.
const ov::BiquadCoeffs& Engine::designed (int s, int type, double frequency, double q, double gainDb)
{
    // At rest the smoothed controls stop moving, and so do the designs: only a change redesigns.
    DesignKey& k = keys[s];
    if (k.type != type || ! (k.frequency == frequency) || ! (k.q == q) || ! (k.gainDb == gainDb))
    {
        k = { type, frequency, q, gainDb };
        designs[s] = ov::Biquad::design (type, frequency, sampleRate, q, gainDb);
    }
    return designs[s];
}

double Engine::smoothingDecay (int m) noexcept
{
    // The share of the gap that remains after n samples: 32 samples at 48 kHz give exp(-0.1) =
    // 0.905. A shorter last sub-block gets its own value, so the glide's speed does not depend on
    // how the block is cut.
    return decayFor.get ((double) m, [this] (double n) { return std::exp (-(n / sampleRate) / smoothTau); });
}

bool Engine::designSubBlock (const float* p, int m)
{
    const double decay = smoothingDecay (m);
    double before[smoothedCount];
    // NaN equals nothing, so a smoother that had no value yet cannot count as settled below.
    for (int k = 0; k < smoothedCount; ++k)
        before[k] = smoothers[k].has ? smoothers[k].value : std::numeric_limits<double>::quiet_NaN();
    // Frequencies glide in the logarithm, by equal ratios: halfway from 100 to 400 Hz is 200, not
    // 250.
    auto logSmooth = [&] (Smoothed s, float v, double fallback, double lo, double hi) {
        const double target = logTarget[s].get (sane (v, fallback, lo, hi), [] (double x) { return std::log (x); });
        return expValue[s].get (smoothers[s].next (target, decay), [] (double x) { return std::exp (x); });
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

    // Taken before the flags are rewritten; it shows which sections start in this sub-block and
    // whether anything switched.
    const bool wasActive[sectionCount] = { active[0], active[1], active[2], active[3],
                                           active[4], active[5], active[6], active[7] };

    // 2. Cut switching, with 20 ms fades.
    const bool lowWanted = on (p[lconIndex]);
    // A corner too close to Nyquist counts as off. At 44.1 kHz the limit is 19845 Hz, so a cut at
    // 20 kHz fades out.
    const bool highWanted = on (p[hconIndex]) && hcFreq < 0.45 * sampleRate;
    if (! cutsPrimed)
    {
        lowFade = lowWanted ? 1.0 : 0.0;
        highFade = highWanted ? 1.0 : 0.0;
        cutsPrimed = true;
    }
    // 32 samples at 48 kHz move the fade by 32 / 960, so it takes 30 sub-blocks.
    const double step = (double) m / (0.02 * sampleRate);
    // The old positions are kept because runChain() ramps the fade from them to the new ones
    // inside the sub-block.
    lowFadePrev = lowFade;
    highFadePrev = highFade;
    lowFade = std::clamp (lowFade + (lowWanted ? step : -step), 0.0, 1.0);
    highFade = std::clamp (highFade + (highWanted ? step : -step), 0.0, 1.0);

    // 3. Low cut.
    const bool lowActive = lowFade > 0.0 || lowFadePrev > 0.0;
    // The previous fade counts too: the sub-block in which the fade arrives at 0 still has to run
    // the cut down to silence.
    if (lowActive)
    {
        // Going from 12 to 24 dB while the cut runs brings in a section that has been skipped; its
        // memories belong to much older samples.
        if (slope24 && ! wasActive[lowCut2])
            runners[lowCut2].clear();
        designed (lowCut1, ov::Biquad::highPass, lcFreq, slope24 ? qButter4a : qButter2);
        active[lowCut1] = true;
        active[lowCut2] = slope24;
        if (slope24)
            designed (lowCut2, ov::Biquad::highPass, lcFreq, qButter4b);
    }
    else
    {
        active[lowCut1] = active[lowCut2] = false;
    }

    // 4. The middle sections always run.
    designed (lowShelf, ov::Biquad::lowShelf, lsFreq, 1.0, lsGain);
    designed (lowMid, ov::Biquad::peak, lmFreq, lmQ, lmGain);
    designed (highMid, ov::Biquad::peak, hmFreq, hmQ, hmGain);
    designed (highShelf, ov::Biquad::highShelf, hsFreq, 1.0, hsGain);
    active[lowShelf] = active[lowMid] = active[highMid] = active[highShelf] = true;

    // 5. High cut.
    const bool highActive = highFade > 0.0 || highFadePrev > 0.0;
    if (highActive)
    {
        designed (highCut1, ov::Biquad::lowPass, hcFreq, qButter4a);
        designed (highCut2, ov::Biquad::lowPass, hcFreq, qButter4b);
        // Only a note for runChain(): the value to prime with is the first sample that reaches the
        // high cut, and the sections before it have not run yet.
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
        // There is no earlier design to come from, so both ends are equal and the first sub-block
        // does not ramp.
        if (firstBlock)
        {
            store (r.from, designs[s]);
            store (r.to, designs[s]);
        }
        else
        {
            // The old end becomes the new start, which keeps the coefficients continuous. It has
            // to be copied before the next line overwrites it.
            std::copy (r.to, r.to + 5, r.from);
            store (r.to, designs[s]);
        }
    }
    firstBlock = false;

    // Settled: nothing above moved, so the same controls would leave everything as it is now.
    bool settled = lowFade == lowFadePrev && highFade == highFadePrev;
    // Exact comparison is enough: a glide in doubles ends at a value that rounding no longer
    // moves, even if that is a hair from the target.
    for (int k = 0; k < smoothedCount; ++k)
        settled = settled && smoothers[k].value == before[k];
    for (int s = 0; s < sectionCount; ++s)
        settled = settled && active[s] == wasActive[s] && runners[s].steady();
    return settled;
}

void Engine::process (juce::AudioBuffer<float>& buffer, const float* params, const ov::HostInfo*)
{
    const int total = buffer.getNumSamples();
    const int used = std::min (buffer.getNumChannels(), channels);
    if (total <= 0 || used <= 0)
        return;

    float* out[2] = { buffer.getWritePointer (0), used > 1 ? buffer.getWritePointer (1) : nullptr };

    const bool silentIn = ov::silentBlock (out[0], total) && (used < 2 || ov::silentBlock (out[1], total));
    if (asleep)
    {
        if (silentIn && std::equal (params, params + paramCount, sleptOn))
        {
            // Silence leaves as it came; the analyser still sees it.
            analyser.feed (out[0], out[1], total);
            return;
        }
        asleep = false;
    }

    double t[restSpan];
    Lanes x[restSpan];

    // Once a sub-block's design leaves every smoother, fade, ramp and section as it found them,
    // the next sub-blocks of this block (same controls, no more samples) would too: the rest of
    // the block then runs in longer spans with nothing designed, which gives the same samples.
    // So would the next blocks' first designs, for as long as the controls are the same to the
    // bit and those designs are as long as the one that came to rest (the smoothing steps, so
    // what counts as arrived, depend on the length).
    const bool restHolds = restKept && restLength == std::min ((int) subBlock, total)
                           && ov::sameBits (params, restOn, paramCount);
    bool atRest = restHolds;
    for (int off = 0, m = 0; off < total; off += m)
    {
        double gainFrom = gainPrev, gainNow = gainPrev;
        if (atRest)
        {
            m = std::min (restSpan, total - off);
            std::fill (t, t + m, 1.0); // nothing ramps: the ramp points only meet zero steps
        }
        else
        {
            m = std::min ((int) subBlock, total - off);
            for (int i = 0; i < m; ++i)
                t[i] = (double) (i + 1) / (double) m;

            const bool designSettled = designSubBlock (params, m);

            // 8. Output gain, ramped inside the sub-block.
            const double gainTarget = gainFor.get (sane (params[outputIndex], 0.0, -18.0, 18.0),
                                                   [] (double db) { return std::pow (10.0, db / 20.0); });
            gainNow = outputGain.next (gainTarget, smoothingDecay (m));
            gainPrev = gainNow;
            atRest = designSettled && gainNow == gainFrom;
            restLength = m;
        }

        // 9. The chain, both channels side by side. A mono block runs the right lane on silence
        //    and then puts its memories back, so the second channel is left as it was.
        //    A sample that is not finite or beyond +-1000 is silence: |x| <= 1000 fails for those.
        auto clean = [] (Lanes v) {
            const Lanes magnitude = v < 0.0 ? -v : v;
            return magnitude <= 1000.0 ? v : Lanes {};
        };
        const float* inL = out[0] + off;
        if (used > 1)
        {
            const float* inR = out[1] + off;
            for (int i = 0; i < m; ++i)
                x[i] = clean (Lanes { (double) inL[i], (double) inR[i] });
        }
        else
        {
            for (int i = 0; i < m; ++i)
                x[i] = clean (Lanes { (double) inL[i], 0.0 });
        }

        double rightLane[sectionCount][4];
        if (used < 2)
            for (int s = 0; s < sectionCount; ++s)
            {
                const Runner& r = runners[s];
                rightLane[s][0] = r.x1[1];
                rightLane[s][1] = r.x2[1];
                rightLane[s][2] = r.y1[1];
                rightLane[s][3] = r.y2[1];
            }

        runChain (x, used, m, t);

        if (used < 2)
            for (int s = 0; s < sectionCount; ++s)
            {
                Runner& r = runners[s];
                r.x1[1] = rightLane[s][0];
                r.x2[1] = rightLane[s][1];
                r.y1[1] = rightLane[s][2];
                r.y2[1] = rightLane[s][3];
            }

        float* oL = out[0] + off;
        float* oR = used > 1 ? out[1] + off : nullptr;
        for (int i = 0; i < m; ++i)
        {
            const Lanes y = x[i] * (gainFrom + (gainNow - gainFrom) * t[i]);
            oL[i] = (float) y[0];
            if (oR != nullptr)
                oR[i] = (float) y[1];
        }
    }

    restKept = atRest && restAcross;
    if (restKept && ! restHolds)
        std::copy (params, params + paramCount, restOn);

    // 10. A section whose memory broke starts again from zero.
    for (auto& r : runners)
        for (int ch = 0; ch < 2; ++ch)
            if (! std::isfinite (r.y1[ch]) || ! std::isfinite (r.y2[ch]))
                r.clear (ch);

    // 11. The analyser sees the output.
    analyser.feed (out[0], out[1], total);

    // At rest on silence with nothing left ringing: sleep. The memories are below 1e-15, so
    // clearing them changes nothing a later sound could show.
    if (sleepAllowed && silentIn && atRest && memoriesFaded())
    {
        for (auto& r : runners)
            r.clear();
        std::copy (params, params + paramCount, sleptOn);
        asleep = true;
    }
}

bool Engine::memoriesFaded() const noexcept
{
    for (const auto& r : runners)
        for (int ch = 0; ch < 2; ++ch)
            if (! (std::abs (r.x1[ch]) < 1e-15 && std::abs (r.x2[ch]) < 1e-15 && std::abs (r.y1[ch]) < 1e-15
                   && std::abs (r.y2[ch]) < 1e-15))
                return false;
    return true;
}

// Each section computes its output from the current input, two past inputs (s1, s2) and two past
// outputs (r1, r2). The template flags drop the ramp and fade arithmetic from the loop when it is
// not needed.
template <bool ramp, int count, bool fade>
void Engine::runGroup (Runner* r, Lanes* x, int m, const double* t, double fadeFrom, double fadeStep) noexcept
{
    // Memories and coefficients (both lanes alike) in locals, so that they stay in registers.
    Lanes s1[count], s2[count], r1[count], r2[count], c[count][5], d[count][5];
    for (int k = 0; k < count; ++k)
    {
        s1[k] = r[k].x1;
        s2[k] = r[k].x2;
        r1[k] = r[k].y1;
        r2[k] = r[k].y2;
        for (int j = 0; j < 5; ++j)
        {
            // Without a ramp these values alone are used, which is right because from and to are
            // then equal.
            c[k][j] = Lanes { r[k].from[j], r[k].from[j] };
            const double dj = r[k].to[j] - r[k].from[j];
            d[k][j] = Lanes { dj, dj };
        }
    }

    for (int i = 0; i < m; ++i)
    {
        const double u = t[i];
        const Lanes in = x[i];
        Lanes v = in;
        for (int k = 0; k < count; ++k)
        {
            Lanes b0 = c[k][0], b1 = c[k][1], b2 = c[k][2], a1 = c[k][3], a2 = c[k][4];
            if constexpr (ramp)
            {
                b0 += d[k][0] * u;
                b1 += d[k][1] * u;
                b2 += d[k][2] * u;
                a1 += d[k][3] * u;
                a2 += d[k][4] * u;
            }
            // The terms that wait on nothing of this sample first: the input and the last output
            // come in at the end, which keeps both paths through the section short.
            const Lanes y = ((b1 * s1[k] + b2 * s2[k] - a2 * r2[k]) + b0 * v) - a1 * r1[k];
            // The older memory is shifted first; the other way round both would hold the same
            // sample.
            s2[k] = s1[k];
            s1[k] = v;
            r2[k] = r1[k];
            r1[k] = y;
            v = y;
        }
        // Blends the group's input with its output. The sections themselves run at full strength
        // under the fade, so their memories are already filled when it opens.
        if constexpr (fade)
            v = in + (v - in) * (fadeFrom + fadeStep * u);
        x[i] = v;
    }

    for (int k = 0; k < count; ++k)
    {
        // The next span continues from these memories.
        r[k].x1 = s1[k];
        r[k].x2 = s2[k];
        r[k].y1 = r1[k];
        r[k].y2 = r2[k];
    }
}

void Engine::runChain (Lanes* x, int used, int m, const double* t) noexcept
{
    // A ramp on any section runs the ramped loop for all: a section at rest ramps by zero.
    const bool ramp = std::any_of (std::begin (runners), std::end (runners), [] (const Runner& r) { return ! r.steady(); });
    // Section and its successor sit next to each other in runners, so the enum order is also the
    // processing order. A group of one is only the 12 dB low cut, which is why that case has the
    // fade built in.
    auto group = [&] (Section first, int count, bool fade, double fadeFrom, double fadeTo) {
        Runner* r = runners + first;
        // The fade's travel over the sub-block, not a sample rate.
        const double fs = fadeTo - fadeFrom;
        if (ramp)
        {
            if (count == 2)
                fade ? runGroup<true, 2, true> (r, x, m, t, fadeFrom, fs) : runGroup<true, 2, false> (r, x, m, t, 0.0, 0.0);
            else
                runGroup<true, 1, true> (r, x, m, t, fadeFrom, fs);
        }
        else
        {
            if (count == 2)
                fade ? runGroup<false, 2, true> (r, x, m, t, fadeFrom, fs) : runGroup<false, 2, false> (r, x, m, t, 0.0, 0.0);
            else
                runGroup<false, 1, true> (r, x, m, t, fadeFrom, fs);
        }
    };

    if (active[lowCut1])
        group (lowCut1, active[lowCut2] ? 2 : 1, true, lowFadePrev, lowFade);

    group (lowShelf, 2, false, 0.0, 0.0);
    group (highMid, 2, false, 0.0, 0.0);

    if (active[highCut1])
    {
        // x has been through the earlier sections by now, so x[0] is what the high cut hears
        // first. Starting from that level avoids the jump of a filter filling up from zero. In a
        // mono block the right channel's flag stays set for later.
        for (int ch = 0; ch < used; ++ch)
            if (primeHighCut[ch])
            {
                runners[highCut1].prime (ch, x[0][ch]);
                runners[highCut2].prime (ch, x[0][ch]);
                primeHighCut[ch] = false;
            }
        group (highCut1, 2, true, highFadePrev, highFade);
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
    // Other commands are ignored.
    if (v.getProperty ("cmd", {}).toString() == "bands")
        analyser.requestBands();
}

} // namespace quarl
