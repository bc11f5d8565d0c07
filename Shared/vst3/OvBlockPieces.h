#pragma once

#include <algorithm>

namespace ov
{

/** How a block longer than a process call may take is served: run (offset, n) for consecutive
    pieces of at most `most` samples (at least 1) that cover the samples 0 .. total. */
template <typename Run>
inline void inPieces (int total, int most, Run&& run)
{
    const int piece = std::max (1, most);
    for (int offset = 0; offset < total; offset += piece)
        run (offset, std::min (piece, total - offset));
}

/** The quarter notes a song position moves on by in `samples` samples at `bpm`. */
inline double quartersIn (double samples, double sampleRate, double bpm) noexcept
{
    return samples / sampleRate * bpm / 60.0;
}

} // namespace ov
