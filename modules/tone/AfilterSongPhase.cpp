/*
 * Advances the LFO phase block by block, following the song when it can and the free rate
 * otherwise.
 */
#include "AfilterSongPhase.h"

#include <cmath>

namespace afilter
{

namespace
{
inline double wrapped (double p) noexcept
{
    p -= std::floor (p);
    // NaN fails both comparisons and becomes 0.
    return p >= 0.0 && p < 1.0 ? p : 0.0;
}
} // namespace

double SongPhase::step (int n, double fs, bool playing, bool hasPosition, double ppq, double beats, double bpm,
                        double rate) noexcept
{
    const bool lockNow = playing && hasPosition && beats > 0.0 && bpm > 0.0;
    increment = (lockNow ? bpm / 60.0 / beats : rate) / fs;
    if (lockNow)
    {
        const double q = ppq / beats;
        double d = (q - std::floor (q)) - phase;
        // Takes the shorter way round: from 0.95 to 0.05, d is -0.9 and becomes 0.1.
        d -= std::round (d);
        // The first locked block jumps straight to the song.
        if (locked && std::abs (d) >= 1e-7)
            phase += d * (1.0 - std::exp (-(double) n / (fs * 0.015)));
        else
            phase += d;
    }
    locked = lockNow;
    const double p0 = wrapped (phase);
    phase = wrapped (p0 + increment * n);
    return p0;
}

} // namespace afilter
