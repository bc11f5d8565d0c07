#pragma once

#include <chrono>
#include <thread>

namespace ov
{

/** Seconds on a monotonic high-resolution clock, for load figures. */
inline double monotonicSeconds() noexcept
{
    using namespace std::chrono;
    return duration<double> (steady_clock::now().time_since_epoch()).count();
}

/** Gives up the rest of this thread's time slice (the spinning side of the non-audio locks). */
inline void yieldThread() noexcept { std::this_thread::yield(); }

} // namespace ov
