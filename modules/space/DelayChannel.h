#pragma once

#include <vector>

namespace delay
{

/** One side's read head, the colour and loop-filter memories of its repeats, and its hold length. */
struct Channel
{
    double dA = 0.0; ///< the read head's delay now, in samples
    double dB = 0.0; ///< the delay being crossfaded to (Digital, Diffuse)
    double xf = 0.0; ///< how far that crossfade is, 0..1
    double off = 0.0; ///< the head's modulation offset at the end of the last sub-chunk

    // Transposed direct form II states: loop low cut, loop high cut, the two bucket-brigade band limits.
    double hp[2] {}, lp[2] {}, a1[2] {}, a2[2] {};

    double t1 = 0.0, t2 = 0.0; ///< the tape's high-loss and low-loss one-poles
    double env = 0.0;          ///< the bucket brigade's level follower
    double dc = 0.0;           ///< the 5 Hz high-pass of the feedback path

    int hold = 1; ///< the loop length while holding, in samples

    int apLen[4] { 1, 1, 1, 1 }; ///< the diffusion all-passes' lengths
    std::vector<float> ap[4];    ///< the diffusion all-pass lines
};

} // namespace delay
