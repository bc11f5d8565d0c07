#pragma once

#include <string>
#include <vector>

namespace brm
{

/** Interleaved stereo float samples read from or written to a file: raw little-endian float32
    pairs, or a WAV file (16, 24 or 32-bit PCM or 32-bit float, one or two channels, read; 32-bit
    float stereo, written). A WAV file is told by its "RIFF"/"WAVE" header when reading and by a
    ".wav" name when writing. */
struct StereoFile
{
    std::vector<float> samples; // L R L R ...
    double sampleRate = 0.0;    // from a WAV header; 0 for raw input
    bool wav = false;

    /** Reads path; on failure returns false and says why in error. */
    bool read (const std::string& path, std::string& error);

    /** Writes samples to path (WAV at rate when the name ends in ".wav"). */
    bool write (const std::string& path, double rate, std::string& error) const;
};

} // namespace brm
