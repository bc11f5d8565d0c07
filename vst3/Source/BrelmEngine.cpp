#include "BrelmEngine.h"

#include "dsp/OvAtomicMax.h"

#include <cmath>

namespace brm
{

namespace
{
float dbToGain (float db) noexcept
{
    if (! std::isfinite (db))
        db = 0.0f;
    return std::pow (10.0f, juce::jlimit (-24.0f, 24.0f, db) / 20.0f);
}

void applyGainRamp (juce::AudioBuffer<float>& buffer, int channels, int n, float& current, float target) noexcept
{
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

float bufferPeak (const juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, std::abs (x[i]));
    }
    return std::isfinite (peak) ? peak : 0.0f;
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
    int total = 0;
    forEachRunning ([&] (ov::Engine& e, const RackSlot&) { total += e.latency(); });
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

    const juce::SpinLock::ScopedLockType lock (orderLock);
    activeOrder = runnableOrder (pendingOrder);
    orderDirty = false;
    activeMask.exchange (maskOf (activeOrder));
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
    for (int off = 0; off < total; off += maxBlock)
    {
        const int n = std::min ((int) maxBlock, total - off);
        float* ptrs[2] = { buffer.getWritePointer (0, off), c > 1 ? buffer.getWritePointer (1, off) : nullptr };
        juce::AudioBuffer<float> piece (ptrs, c, n);
        processPiece (piece, c, n, params, &pieceHost);
        if (pieceHost.playing && pieceHost.hasPosition)
            pieceHost.ppq += (double) n / sampleRate * pieceHost.bpm / 60.0;
    }
}

void Engine::processPiece (juce::AudioBuffer<float>& buffer, int c, int n, const float* params, const ov::HostInfo* host)
{
    const float inTarget = dbToGain (params[0]);
    const float outTarget = dbToGain (params[2]);
    float blendPercent = params[1];
    if (! std::isfinite (blendPercent))
        blendPercent = 100.0f;
    const float blend = juce::jlimit (0.0f, 100.0f, blendPercent) / 100.0f;

    applyGainRamp (buffer, c, n, inGain, inTarget);
    ov::raiseAtomicMax (inPeak, bufferPeak (buffer, c, n));

    for (int ch = 0; ch < c; ++ch)
        dryCopy.copyFrom (ch, 0, buffer, ch, 0, n);

    const float step = 1.0f / (float) (0.02 * sampleRate);

    for (int k = 0; k < activeOrder.count; ++k)
    {
        const int row = activeOrder.rows[(size_t) k];
        auto& slot = slots[(size_t) row];
        if (slot.engine == nullptr)
            continue;
        const float* p = params + slot.paramOffset;

        if (registry[(size_t) row].handlesBypass)
        {
            slot.engine->process (buffer, p, host);
            continue;
        }

        const bool bypassed = slot.bypassIndex >= 0 && p[slot.bypassIndex] > 0.5f;
        if (! bypassed && slot.fade >= 1.0f)
        {
            slot.engine->process (buffer, p, host);
            continue;
        }

        for (int ch = 0; ch < c; ++ch)
            moduleInput.copyFrom (ch, 0, buffer, ch, 0, n);
        slot.engine->process (buffer, p, host);

        const float target = bypassed ? 0.0f : 1.0f;
        float fade = slot.fade;
        for (int i = 0; i < n; ++i)
        {
            if (fade < target)
                fade = std::min (1.0f, fade + step);
            else if (fade > target)
                fade = std::max (0.0f, fade - step);
            for (int ch = 0; ch < c; ++ch)
            {
                const float input = moduleInput.getSample (ch, i);
                float* x = buffer.getWritePointer (ch);
                x[i] = (x[i] - input) * fade + input;
            }
        }
        slot.fade = fade;
    }

    // Blend against the dry signal delayed by the running chain's latency.
    const int L = totalLatency();
    const int D = delayLine.getNumSamples();
    const int E = std::min (D - 1, L);
    for (int i = 0; i < n; ++i)
    {
        if (blendNow < blend)
            blendNow = std::min (blend, blendNow + step);
        else if (blendNow > blend)
            blendNow = std::max (blend, blendNow - step);

        const int w = (writePos + i) % D;
        const int r = ((writePos - E + i) % D + D) % D;
        for (int ch = 0; ch < c; ++ch)
        {
            delayLine.setSample (ch, w, dryCopy.getSample (ch, i));
            if (blendNow < 0.99999f)
            {
                const float d = delayLine.getSample (ch, r);
                float* x = buffer.getWritePointer (ch);
                x[i] = (x[i] - d) * blendNow + d;
            }
        }
    }
    writePos = (writePos + n) % D;

    applyGainRamp (buffer, c, n, outGain, outTarget);

    for (int ch = 0; ch < c; ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
    }
    ov::raiseAtomicMax (outPeak, bufferPeak (buffer, c, n));
}

std::unique_ptr<ov::Engine> makeRackEngine()
{
    return std::make_unique<Engine> (48000.0, 512, 2, juce::StringArray { "eq", "comp", "sat", "verb", "limit" });
}

} // namespace brm
