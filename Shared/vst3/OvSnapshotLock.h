#pragma once

#include "OvClock.h"

#include <atomic>
#include <cstdint>

namespace ov
{

/** A one-word lock beside a snapshot record: the audio thread only ever tries it once, the
    report side tries once, then 20 more times, then keeps trying with a yield in between. */
class SnapshotLock
{
public:
    /** Audio thread: one attempt, never waits. */
    bool tryLock() noexcept
    {
        int32_t expected = 0;
        return word.compare_exchange_strong (expected, 1, std::memory_order_acquire);
    }

    /** Report side. */
    void lock() noexcept
    {
        if (tryLock())
            return;
        for (int i = 0; i < 20; ++i)
            if (tryLock())
                return;
        while (! tryLock())
            yieldThread();
    }

    void unlock() noexcept { word.exchange (0, std::memory_order_release); }

private:
    std::atomic<int32_t> word { 0 };
};

/** A snapshot record handed from the audio thread to the report side under a SnapshotLock. */
template <typename Record>
class MeterSnapshot
{
public:
    /** Audio thread: publish, or drop this one when the report side holds the lock. The record
        is copied once, straight into place (a scope's record is a few kilobytes). */
    void publish (const Record& r) noexcept
    {
        if (! guard.tryLock())
            return;
        shared = r;
        fresh = true;
        guard.unlock();
    }

    /** Audio thread: publish by having write (shared) bring the shared record up to date in
        place, for a record most of which stands from one publication to the next. False, with
        nothing written, when the report side holds the lock. */
    template <typename Write>
    bool publishInPlace (Write&& write) noexcept
    {
        if (! guard.tryLock())
            return false;
        write (shared);
        fresh = true;
        guard.unlock();
        return true;
    }

    /** Audio thread: publish r, first folded by merge (r, unread) into a record the report side
        has not taken yet (a meter's peak since the last report). False, with nothing published,
        when the report side holds the lock: the caller keeps gathering into the next one. */
    template <typename Merge>
    bool publishMerged (Record r, Merge&& merge) noexcept
    {
        if (! guard.tryLock())
            return false;
        if (fresh)
            merge (r, static_cast<const Record&> (shared));
        shared = r;
        fresh = true;
        guard.unlock();
        return true;
    }

    /** Report side: copies the record if a fresh one arrived since the last take. */
    bool take (Record& out) noexcept
    {
        guard.lock();
        const bool wasFresh = fresh;
        if (wasFresh)
        {
            out = shared;
            fresh = false;
        }
        guard.unlock();
        return wasFresh;
    }

private:
    SnapshotLock guard;
    Record shared {};
    bool fresh = false;
};

} // namespace ov
