// The chain: a pending order that every change writes, and the active order the audio thread
// runs, taken over at the start of a block with a single try of the order lock. While playing,
// a module joining the chain runs unheard until its own delay holds the signal and then crosses
// in; a module leaving it crosses out and then stops; a chain whose modules change places dips
// out, changes at the bottom and comes back.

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

    // A module still crossing out of the chain is running: it is not prepared again (it turns
    // back into the chain instead).
    const uint32_t known = activeMask.load() | maskOf (pendingOrder) | leavingMask.load();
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
        activeOrder = runOrder = pendingOrder;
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

    const Order next = pendingOrder;
    const uint32_t nextMask = maskOf (next);
    const bool reorder = ! keepsRelativeOrder (runOrder, next, maskOf (runOrder), nextMask);
    if (reorder && editGain > 0.0f)
    {
        // Modules change places: the chain fades out first, and the order is taken at the bottom.
        editDip = true;
        orderLock.exit();
        return;
    }
    applyOrder (next, reorder);
    editDip = false;
    orderDirty = false;
    activeMask.exchange (nextMask);
    orderLock.exit();
    if (reorder)
        editHold = totalLatency() + (int) (dipSeconds * sampleRate);
}

bool Engine::keepsRelativeOrder (const Order& a, const Order& b, uint32_t aMask, uint32_t bMask)
{
    // The modules in both appear in the same order in both.
    int j = 0;
    for (int i = 0; i < a.count; ++i)
    {
        const auto row = a.rows[(size_t) i];
        if (((bMask >> (uint32_t) row) & 1u) == 0)
            continue;
        while (j < b.count && ((aMask >> (uint32_t) b.rows[(size_t) j]) & 1u) == 0)
            ++j;
        if (j >= b.count || b.rows[(size_t) j] != row)
            return false;
        ++j;
    }
    return true;
}

Engine::Order Engine::mergeKeepingLeavers (const Order& running, const Order& next, uint32_t runMask, uint32_t nextMask)
{
    // The new chain with each module that leaves it kept in its place (before the module that
    // followed it), until it has crossed out. The modules in both keep their relative order, so
    // the two lists merge; each row appears once, so the result fits the module sets.
    Order out;
    int i = 0, j = 0;
    while (i < running.count || j < next.count)
    {
        if (i < running.count && ((nextMask >> (uint32_t) running.rows[(size_t) i]) & 1u) == 0)
            out.rows[(size_t) out.count++] = running.rows[(size_t) i++];
        else if (j < next.count && ((runMask >> (uint32_t) next.rows[(size_t) j]) & 1u) == 0)
            out.rows[(size_t) out.count++] = next.rows[(size_t) j++];
        else
        {
            out.rows[(size_t) out.count++] = next.rows[(size_t) j++];
            ++i;
        }
    }
    return out;
}

void Engine::applyOrder (const Order& next, bool atDipBottom)
{
    const uint32_t runMask = maskOf (runOrder), nextMask = maskOf (next);
    uint32_t leaving = leavingMask.load(), preroll = prerollMask.load();

    // At the bottom of a dip nothing is heard: the modules that leave stop at once.
    if (atDipBottom)
        for (int k = 0; k < runOrder.count; ++k)
        {
            const auto row = runOrder.rows[(size_t) k];
            const uint32_t bit = 1u << (uint32_t) row;
            if ((nextMask & bit) != 0)
                continue;
            auto& slot = slots[(size_t) row];
            slot.crossDir = 0;
            slot.cross = 1.0f;
            leaving &= ~bit;
            preroll &= ~bit;
        }

    const Order merged = atDipBottom ? next : mergeKeepingLeavers (runOrder, next, runMask, nextMask);
    for (int k = 0; k < merged.count; ++k)
    {
        const auto row = merged.rows[(size_t) k];
        const uint32_t bit = 1u << (uint32_t) row;
        auto& slot = slots[(size_t) row];
        if ((nextMask & bit) == 0)
        {
            // Leaving: crosses out from where it is (at once if it was never heard).
            slot.crossDir = -1;
            leaving |= bit;
            preroll &= ~bit;
        }
        else if ((runMask & bit) == 0)
        {
            // Joining: unheard until its delay holds the signal, measured after its first piece.
            slot.crossDir = 1;
            slot.cross = 0.0f;
            slot.preroll = -1;
            preroll |= bit;
            leaving &= ~bit;
        }
        else if (slot.crossDir < 0)
        {
            // Turning back while it crosses out: it is still running, so it crosses in again.
            slot.crossDir = 1;
            slot.preroll = 0;
            leaving &= ~bit;
        }
    }

    runOrder = merged;
    activeOrder = next;
    prerollMask.exchange (preroll);
    leavingMask.exchange (leaving);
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
