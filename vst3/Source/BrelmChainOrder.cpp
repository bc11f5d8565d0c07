// The chain: a pending order that every change writes, and the active order the audio thread
// runs, taken over at the start of a block with a single try of the order lock.

#include "BrelmEngine.h"

namespace brm
{

int Engine::moduleIndex (const juce::String& id) const
{
    for (size_t i = 0; i < registry.size(); ++i)
        if (id == registry[i].id)
            return (int) i;
    return -1;
}

uint32_t Engine::maskOf (const Order& order) const
{
    uint32_t mask = 0;
    for (int k = 0; k < order.count; ++k)
        mask |= 1u << (uint32_t) order.rows[(size_t) k];
    return mask;
}

Engine::Order Engine::runnableOrder (const Order& order) const
{
    // A module whose engine is not built yet stays in the requested (and saved) order but
    // never runs.
    Order out;
    for (int k = 0; k < order.count; ++k)
    {
        const auto row = order.rows[(size_t) k];
        if (slots[(size_t) row].engine != nullptr)
            out.rows[(size_t) out.count++] = row;
    }
    return out;
}

void Engine::setOrder (const juce::StringArray& ids)
{
    Order next;
    for (const auto& id : ids)
    {
        const int row = moduleIndex (id);
        if (row < 0 || next.count >= maxChain)
            continue;
        bool seen = false;
        for (int k = 0; k < next.count; ++k)
            seen = seen || next.rows[(size_t) k] == row;
        if (! seen)
            next.rows[(size_t) next.count++] = row;
    }

    const juce::SpinLock::ScopedLockType lock (orderLock);

    const uint32_t known = activeMask.load() | maskOf (pendingOrder);
    if (isPrepared())
        for (int k = 0; k < next.count; ++k)
        {
            const auto row = next.rows[(size_t) k];
            if ((known >> (uint32_t) row) & 1u)
                continue;
            auto& slot = slots[(size_t) row];
            if (slot.engine != nullptr)
                slot.engine->prepare (sampleRate, maxBlock, channels);
            slot.fade = 1.0f;
        }

    pendingOrder = next;
    orderDirty = true;

    if (! isPrepared())
    {
        activeOrder = runnableOrder (pendingOrder);
        activeMask.exchange (maskOf (activeOrder));
        orderDirty = false;
    }
}

void Engine::takeOverOrder()
{
    if (! orderDirty.load())
        return;
    if (! orderLock.tryEnter())
        return;
    activeOrder = runnableOrder (pendingOrder);
    orderDirty = false;
    activeMask.exchange (maskOf (activeOrder));
    orderLock.exit();
}

juce::StringArray Engine::orderIds() const
{
    juce::StringArray ids;
    const juce::SpinLock::ScopedLockType lock (orderLock);
    for (int k = 0; k < pendingOrder.count; ++k)
        ids.add (registry[(size_t) pendingOrder.rows[(size_t) k]].id);
    return ids;
}

} // namespace brm
