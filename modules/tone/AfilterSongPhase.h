#pragma once

namespace afilter
{

/** The LFO's clock: free at a rate, or locked to the song position with the drift closed over
    15 ms. */
class SongPhase
{
public:
    /** Moves the clock over a block of n samples; returns the phase at the block's start. ppq is
        the song position in beats, beats the length of one cycle (0 when not synced). */
    double step (int n, double fs, bool playing, bool hasPosition, double ppq, double beats, double bpm,
                 double rate) noexcept;

    double phase = 0.0;
    double increment = 0.0;
    bool locked = false;
};

} // namespace afilter
