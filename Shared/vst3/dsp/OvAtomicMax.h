#pragma once

#include <atomic>

namespace ov
{

/** Raises a meter value shared with a reader that takes it by exchanging it with a reset value.
    A compare-exchange loop: a larger value stored by another writer, or the reset the reader
    has just made, is never overwritten with a decision made on an older reading. Values that
    are not numbers never raise it. Lock-free and wait-free for a single writer. */
inline void raiseAtomicMax (std::atomic<float>& shared, float v) noexcept
{
    float seen = shared.load (std::memory_order_relaxed);
    while (v > seen && ! shared.compare_exchange_weak (seen, v, std::memory_order_relaxed))
    {
    }
}

} // namespace ov
