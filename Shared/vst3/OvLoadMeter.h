#pragma once

#include "OvClock.h"

#include <cstdint>

#include <x86intrin.h>

namespace ov
{

/** The processing load of an engine: busy time over audio time, published once per second of
    audio or more. Each block is timed on the processor's time-stamp counter (a few cycles to
    read, against a clock call's tens of nanoseconds, twice a block for every module); the
    counter's rate is taken from the monotonic clock over the span between two publications. */
class LoadMeter
{
public:
    void restart() noexcept { busyTicks = 0; audioSeconds = 0.0; stampTicks = 0; }

    static uint64_t now() noexcept { return __rdtsc(); }

    /** Adds a block that started at `began` (a reading of now()) and lasted `seconds` of audio.
        True, with the figure in `load`, when a second or more of audio has been gathered. */
    bool add (uint64_t began, double seconds, float& load) noexcept
    {
        const uint64_t end = now();
        if (stampTicks == 0)
            stamp();
        busyTicks += end - began;
        audioSeconds += seconds;
        if (audioSeconds < 1.0)
            return false;
        const double lastSeconds = stampSeconds;
        const uint64_t lastTicks = stampTicks;
        stamp();
        const bool timed = stampTicks > lastTicks && stampSeconds > lastSeconds;
        if (timed)
            load = (float) ((double) busyTicks * ((stampSeconds - lastSeconds) / (double) (stampTicks - lastTicks)) / audioSeconds);
        busyTicks = 0;
        audioSeconds = 0.0;
        return timed;
    }

private:
    void stamp() noexcept
    {
        stampSeconds = monotonicSeconds();
        stampTicks = now();
    }

    uint64_t busyTicks = 0, stampTicks = 0;
    double audioSeconds = 0.0, stampSeconds = 0.0;
};

} // namespace ov
