#include "BrelmEngine.h"

#include "dsp/OvAtomicMax.h"

#include <cmath>
#include <cstring>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace brm
{

namespace
{
inline float towards (float x, float target, float step) noexcept
{
    if (x < target)
        return std::min (target, x + step);
    if (x > target)
        return std::max (target, x - step);
    return x;
}

float dbToGain (float db) noexcept
{
    // A NaN or infinite setting counts as 0 dB, a gain of 1. Finite ones are held to 24 dB either
    // way, so +30 gives about 15.85.
    if (! std::isfinite (db))
        db = 0.0f;
    return std::pow (10.0f, juce::jlimit (-24.0f, 24.0f, db) / 20.0f);
}

/** dbToGain of the value, worked out again only when the value's bits change. */
float dbToGainKept (float db, uint32_t& keptBits, float& keptGain) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &db, sizeof bits);
    if (bits != keptBits)
    {
        keptBits = bits;
        keptGain = dbToGain (db);
    }
    return keptGain;
}

void applyGainRamp (juce::AudioBuffer<float>& buffer, int channels, int n, float& current, float target) noexcept
{
    // Once the gain has settled, a plain multiply replaces the per-sample ramp, and unity gain
    // leaves the samples alone.
    if (std::abs (current - target) < 1e-6f)
    {
        current = target;
        if (target == 1.0f || buffer.hasBeenCleared())
            return;
        for (int ch = 0; ch < channels; ++ch)
        {
            if (juce::approximatelyEqual (current, 1.0f))
                continue;
            if (juce::approximatelyEqual (current, 0.0f))
                juce::FloatVectorOperations::clear (buffer.getWritePointer (ch), n);
            else
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), current, n);
        }
        return;
    }

    if (buffer.hasBeenCleared())
    {
        current = target;
        return;
    }
    // Sample i gets current + i * step, so the last one stops a step short and the next piece
    // starts on the target. From 1 to 0.5 over 4 samples: 1, 0.875, 0.75, 0.625.
    const float step = (target - current) / (float) n;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        if (juce::approximatelyEqual (current, target))
        {
            juce::FloatVectorOperations::multiply (x, current, n);
            continue;
        }
        float g = current;
        for (int i = 0; i < n; ++i)
        {
            x[i] *= g;
            g += step;
        }
    }
    current = target;
}

/** The largest magnitude of in[0..n) as std::max (peak, |x|) finds it in order (a sample that
    is not a number leaves it as it was), four lanes at a time: the largest of numbers does not
    depend on the order they are taken in. The samples also go to out (which may be in); with
    `clean`, each sample that is not finite (exponent bits all ones) becomes 0 first. */
template <bool clean>
float spanPeak (const float* in, float* out, int n) noexcept
{
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128i exponent = _mm_set1_epi32 (0x7f800000);
    __m128 top = _mm_setzero_ps();
    const auto one = [&] (__m128 v) {
        if constexpr (clean)
        {
            const __m128i e = _mm_and_si128 (_mm_castps_si128 (v), exponent);
            v = _mm_andnot_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (e, exponent)), v);
        }
        // maxps gives its second operand when either is not a number: the peak stands.
        top = _mm_max_ps (_mm_and_ps (v, magnitude), top);
        return v;
    };
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (out + i, one (_mm_loadu_ps (in + i)));
    for (; i < n; ++i)
        out[i] = _mm_cvtss_f32 (one (_mm_set_ss (in[i])));
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, top);
    float peak = 0.0f;
    for (float v : lanes)
        peak = std::max (peak, v);
    return peak;
}

/** The largest magnitude over the block's channels and first n samples (0 when that is not
    finite), each channel copied into `copy` on the way. */
float bufferPeak (const juce::AudioBuffer<float>& buffer, int channels, int n, juce::AudioBuffer<float>& copy) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
        peak = std::max (peak, spanPeak<false> (buffer.getReadPointer (ch), copy.getWritePointer (ch), n));
    return std::isfinite (peak) ? peak : 0.0f;
}

/** Every sample of the block's channels that is not finite becomes 0; returns the bufferPeak of
    the result, taken on the same pass. */
float silenceNonFinite (juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        peak = std::max (peak, spanPeak<true> (x, x, n));
    }
    return peak;
}

} // namespace

Engine::Engine (double rate, int block, int numChannels, const juce::StringArray& chain)
    : Engine (moduleRegistry(), rate, block, numChannels, chain)
{
}

Engine::Engine (std::vector<ModuleSpec> modules, double rate, int block, int numChannels, const juce::StringArray& chain)
    : registry (std::move (modules)),
      sampleRate (rate),
      maxBlock (block),
      channels (numChannels)
{
    // Module parameters follow the rack's own four in registry order: the first row starts at 4,
    // and if it has 10 parameters the second starts at 14.
    int32_t offset = rackParamCount;
    slots.reserve (registry.size());
    for (const auto& row : registry)
    {
        RackSlot slot;
        if (row.factory)
            slot.engine = row.factory();
        slot.paramOffset = offset;
        slot.paramCount = (int32_t) row.params.size();
        for (size_t i = 0; i < row.params.size(); ++i)
            if (row.params[i].id == "bypass")
                slot.bypassIndex = (int32_t) i;
        offset += slot.paramCount;
        slots.push_back (std::move (slot));
    }
    paramTotal = offset;
    // Must come after the slots are filled, because runnableOrder looks into them. Nothing is
    // prepared yet, so the chain becomes active at once.
    setOrder (chain);
}

Engine::~Engine()
{
    delayLine.setSize (0, 0);
    moduleInput.setSize (0, 0);
    dryCopy.setSize (0, 0);
    slots.clear();
}

ov::Engine* Engine::moduleEngine (int index) const
{
    return index >= 0 && (size_t) index < slots.size() ? slots[(size_t) index].engine.get() : nullptr;
}

int Engine::totalLatency() const
{
    // A joining module counts once it is heard.
    const auto heard = activeMask.load() & ~prerollMask.load();
    int total = 0;
    for (size_t i = 0; i < slots.size(); ++i)
        if ((heard >> i) & 1u)
            if (auto* e = slots[i].engine.get())
                total += e->latency();
    return total;
}

double Engine::tailSeconds (const float* params)
{
    double total = 0.0;
    forEachRunning ([&] (ov::Engine& e, const RackSlot& s) { total += e.tailSeconds (params + s.paramOffset); });
    return total;
}

int Engine::update (const float* params)
{
    int total = 0;
    forEachRunning ([&] (ov::Engine& e, const RackSlot& s) { total += e.update (params + s.paramOffset); });
    return total;
}

void Engine::idle (const float* params)
{
    forEachRunning ([&] (ov::Engine& e, const RackSlot& s) { e.idle (params + s.paramOffset); });
}

void Engine::prepare (double rate, int block, int numChannels)
{
    sampleRate = (std::isfinite (rate) && rate > 1000.0) ? rate : 48000.0;
    maxBlock = std::max (1, block);
    channels = juce::jlimit (1, 2, numChannels);

    for (auto& slot : slots)
    {
        if (slot.engine != nullptr)
            slot.engine->prepare (sampleRate, maxBlock, channels);
        slot.fade = 1.0f;
        slot.cross = 1.0f;
        slot.crossDir = 0;
        slot.preroll = 0;
    }

    const int delayLength = maxBlock - (int) std::trunc (sampleRate * -2.5);
    if (delayLine.getNumChannels() != 2 || delayLine.getNumSamples() != delayLength)
        delayLine.setSize (2, delayLength);
    delayLine.clear();
    writePos = 0;
    if (moduleInput.getNumSamples() != maxBlock)
        moduleInput.setSize (2, maxBlock);
    if (dryCopy.getNumSamples() != maxBlock)
        dryCopy.setSize (2, maxBlock);

    inGain = outGain = blendNow = 1.0f;
    editGain = 1.0f;
    editDip = false;
    editHold = 0;

    {
        const juce::SpinLock::ScopedLockType lock (orderLock);
        activeOrder = runOrder = pendingOrder;
        orderDirty = false;
        leavingMask.exchange (0);
        prerollMask.exchange (0);
        activeMask.exchange (maskOf (activeOrder));
    }
    blendTap.step = 1.0f / (float) (crossSeconds * sampleRate);
    blendTap.jump (0);
    blendFresh = true;
}

void Engine::process (juce::AudioBuffer<float>& buffer, const float* params, const ov::HostInfo* host)
{
    const int c = std::min (buffer.getNumChannels(), (int) channels);
    const int total = buffer.getNumSamples();

    takeOverOrder();

    if (! isPrepared() || c <= 0 || total <= 0)
        return;

    // A block longer than promised runs in pieces of the prepared size, so that it is still
    // processed (and limited) in time rather than passed through untouched.
    ov::HostInfo pieceHost = host != nullptr ? *host : ov::HostInfo {};
    ov::inPieces (total, (int) maxBlock, [&] (int off, int n) {
        float* ptrs[2] = { buffer.getWritePointer (0, off), c > 1 ? buffer.getWritePointer (1, off) : nullptr };
        juce::AudioBuffer<float> piece (ptrs, c, n);
        processPiece (piece, c, n, params, &pieceHost);
        pieceHost.moveOn (n, sampleRate);
    });
}

void Engine::processPiece (juce::AudioBuffer<float>& buffer, int c, int n, const float* params, const ov::HostInfo* host)
{
    const float inTarget = dbToGainKept (params[0], inDbBits, inDbGain);
    const float outTarget = dbToGainKept (params[2], outDbBits, outDbGain);
    float blendPercent = params[1];
    if (! std::isfinite (blendPercent))
        blendPercent = 100.0f;
    const float blend = juce::jlimit (0.0f, 100.0f, blendPercent) / 100.0f;

    applyGainRamp (buffer, c, n, inGain, inTarget);

    // The input's peak taken as the block is copied for the blend.
    ov::raiseAtomicMax (inPeak, bufferPeak (buffer, c, n, dryCopy));

    runChain (buffer, c, n, params, host);
    applyEditDip (buffer, c, n);
    blendWithDry (buffer, c, n, blend);

    applyGainRamp (buffer, c, n, outGain, outTarget);

    // Samples that are not finite become 0, and the output's peak is taken on the same pass.
    ov::raiseAtomicMax (outPeak, silenceNonFinite (buffer, c, n));
}

void Engine::runChain (juce::AudioBuffer<float>& buffer, int c, int n, const float* params, const ov::HostInfo* host)
{
    const float fadeStep = 1.0f / (float) (0.02 * sampleRate);
    const float crossStep = 1.0f / (float) (crossSeconds * sampleRate);
    bool anyLeft = false;

    for (int k = 0; k < runOrder.count; ++k)
    {
        const int row = runOrder.rows[(size_t) k];
        auto& slot = slots[(size_t) row];
        if (slot.engine == nullptr)
            continue;
        const float* p = params + slot.paramOffset;
        const uint32_t bit = 1u << (uint32_t) row;

        // A joining module whose delay holds the signal by now is heard from this piece on, and
        // its latency counts from here.
        const bool prerolling = slot.crossDir > 0 && slot.preroll != 0;
        if (slot.crossDir > 0 && ! prerolling && (prerollMask.load (std::memory_order_relaxed) & bit) != 0)
            prerollMask.fetch_and (~bit);

        // The module's own bypass, or the rack's 20 ms crossfade for one that has none.
        const bool ownBypass = registry[(size_t) row].handlesBypass;
        const bool bypassed = ! ownBypass && slot.bypassIndex >= 0 && p[slot.bypassIndex] > 0.5f;
        if (slot.crossDir == 0 && (ownBypass || (! bypassed && slot.fade >= 1.0f)))
        {
            slot.engine->process (buffer, p, host);
            continue;
        }

        for (int ch = 0; ch < c; ++ch)
            moduleInput.copyFrom (ch, 0, buffer, ch, 0, n);
        slot.engine->process (buffer, p, host);

        if (prerolling)
        {
            if (slot.preroll < 0)
                slot.preroll = std::max (0, slot.engine->latency()) + (int) (settleSeconds * sampleRate);
            slot.preroll = std::max (0, slot.preroll - n);
        }

        // Processed and input mixed by the bypass fade and the crossover together; the module
        // keeps running while weighted by 0, so its state stays current.
        const float fadeTarget = bypassed ? 0.0f : 1.0f;
        const float crossTarget = slot.crossDir < 0 ? 0.0f : (prerolling ? slot.cross : 1.0f);
        float fade = slot.fade, cross = slot.cross;
        for (int i = 0; i < n; ++i)
        {
            fade = towards (fade, fadeTarget, fadeStep);
            cross = towards (cross, crossTarget, crossStep);
            const float weight = fade * cross;
            for (int ch = 0; ch < c; ++ch)
            {
                const float input = moduleInput.getSample (ch, i);
                float* x = buffer.getWritePointer (ch);
                x[i] = (x[i] - input) * weight + input;
            }
        }
        slot.fade = fade;
        slot.cross = cross;
        if (slot.crossDir > 0 && cross >= 1.0f)
            slot.crossDir = 0;
        anyLeft = anyLeft || (slot.crossDir < 0 && cross <= 0.0f);
    }

    if (anyLeft)
        dropLeft();
}

void Engine::dropLeft()
{
    int kept = 0;
    for (int k = 0; k < runOrder.count; ++k)
    {
        const int row = runOrder.rows[(size_t) k];
        auto& slot = slots[(size_t) row];
        if (slot.crossDir < 0 && slot.cross <= 0.0f)
        {
            slot.crossDir = 0;
            slot.cross = 1.0f;
            // Done with it: from here on the message thread may prepare it again.
            leavingMask.fetch_and (~(1u << (uint32_t) row));
            continue;
        }
        runOrder.rows[(size_t) kept++] = row;
    }
    runOrder.count = kept;
}

void Engine::applyEditDip (juce::AudioBuffer<float>& buffer, int c, int n)
{
    if (! editDip && editGain >= 1.0f)
        return;
    const float target = editDip ? 0.0f : 1.0f;
    const float step = 1.0f / (float) (dipSeconds * sampleRate);
    for (int i = 0; i < n; ++i)
    {
        // Back up once what the modules held from the old order has passed through them.
        if (! editDip && editHold > 0)
            --editHold;
        else
            editGain = towards (editGain, target, step);
        for (int ch = 0; ch < c; ++ch)
            buffer.getWritePointer (ch)[i] *= editGain;
    }
}

void Engine::blendWithDry (juce::AudioBuffer<float>& buffer, int c, int n, float blend)
{
    // Against the dry signal delayed by the latency heard now. A change of it (a module joining
    // or leaving) moves the dry tap in step with the module's crossover, while the dry signal is
    // heard; otherwise at once.
    const float step = 1.0f / (float) (0.02 * sampleRate);
    const int L = totalLatency();
    const int D = delayLine.getNumSamples();
    const int E = std::min (D - 1, L);
    if ((blendNow < 0.99999f || blend < 0.99999f) && ! blendFresh)
        blendTap.retarget (E);
    else
        blendTap.jump (E);
    blendFresh = false;

    if (blendNow == blend && blend >= 0.99999f && ! blendTap.moving())
    {
        // All processed, nothing moving: only the dry history is kept, in at most two runs.
        const int first = std::min (n, D - writePos);
        for (int ch = 0; ch < c; ++ch)
        {
            const float* dry = dryCopy.getReadPointer (ch);
            float* ring = delayLine.getWritePointer (ch);
            std::copy (dry, dry + first, ring + writePos);
            std::copy (dry + first, dry + n, ring);
        }
        writePos = (writePos + n) % D;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        blendNow = towards (blendNow, blend, step);
        const float weight = blendTap.advance();
        const int w = (writePos + i) % D;
        for (int ch = 0; ch < c; ++ch)
        {
            float* ring = delayLine.getWritePointer (ch);
            ring[w] = dryCopy.getSample (ch, i);
            if (blendNow < 0.99999f)
            {
                const float d = blendTap.read (ring, D, w, weight);
                float* x = buffer.getWritePointer (ch);
                x[i] = (x[i] - d) * blendNow + d;
            }
        }
    }
    writePos = (writePos + n) % D;
}

// Rate and block size are starting values that prepare() replaces. The ids must match the registry
// exactly, since setOrder skips unknown ones.
std::unique_ptr<ov::Engine> makeRackEngine()
{
    return std::make_unique<Engine> (48000.0, 512, 2, juce::StringArray { "eq", "comp", "sat", "verb", "limit" });
}

} // namespace brm
