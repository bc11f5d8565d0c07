/*
 * Loads a stereo file into interleaved floats and writes such floats back. read() takes in the
 * whole file, then hands it to readWav() or decodes it as raw float32; write() builds the complete
 * output in memory before opening the target. Numbers are put together and taken apart byte by
 * byte, so the result does not depend on the machine's byte order.
 */
#include "StereoFile.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace brm
{

namespace
{
// The casts come before the shifts: a byte of 0x80 or more shifted by 24 would not fit the signed
// int it is promoted to.
uint32_t le32 (const unsigned char* p) { return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24); }
uint16_t le16 (const unsigned char* p) { return (uint16_t) (p[0] | (p[1] << 8)); }

void put32 (std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += (char) ((v >> (8 * i)) & 0xff);
}
void put16 (std::string& out, uint16_t v)
{
    out += (char) (v & 0xff);
    out += (char) (v >> 8);
}

float floatAt (const unsigned char* p)
{
    const uint32_t bits = le32 (p);
    float v;
    // Copying the bits avoids reading the integer through a float pointer, which the language does
    // not allow.
    std::memcpy (&v, &bits, sizeof v);
    return v;
}

/** One WAV sample at p as a float in -1..1 (or the float itself). */
float wavSample (const unsigned char* p, int format, int bits)
{
    // readWav() lets format 3 through with 32 bits only, so the width needs no test here.
    if (format == 3)
        return floatAt (p);
    if (bits == 16)
        return (float) (int16_t) le16 (p) / 32768.0f;
    if (bits == 24)
    {
        // The three bytes go into the top 24 bits, and the signed shift back by 8 spreads the
        // sign: ff ff ff becomes -256, then -1.
        const int32_t v = (int32_t) (((uint32_t) p[0] << 8) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 24)) >> 8;
        return (float) v / 8388608.0f;
    }
    return (float) ((double) (int32_t) le32 (p) / 2147483648.0);
}

bool readWav (const std::vector<unsigned char>& bytes, StereoFile& file, std::string& error)
{
    int format = 0, channels = 0, bits = 0;
    const unsigned char* data = nullptr;
    size_t dataSize = 0;
    // Starts after the 12 bytes of "RIFF", size and "WAVE". The condition guarantees a readable
    // chunk header and also keeps the subtraction below from wrapping.
    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const auto* chunk = bytes.data() + pos;
        const size_t size = le32 (chunk + 4);
        const size_t body = pos + 8;
        if (size > bytes.size() - body)
        {
            error = "a WAV chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp (chunk, "fmt ", 4) == 0 && size >= 16)
        {
            format = le16 (chunk + 8);
            channels = le16 (chunk + 10);
            file.sampleRate = le32 (chunk + 12);
            bits = le16 (chunk + 22);
            if (format == 0xfffe && size >= 40)
                format = le16 (chunk + 32); // extensible: the sub-format's first two bytes
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            data = chunk + 8;
            dataSize = size;
        }
        // Chunks are padded to an even length: one of 5 bytes is followed by one filler byte.
        pos = body + size + (size & 1);
    }
    // Judged after the loop, so the format chunk may come before or after the data.
    const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool flt = format == 3 && bits == 32;
    if (! (pcm || flt) || channels < 1 || channels > 2 || data == nullptr)
    {
        error = "only 16, 24 or 32-bit PCM and 32-bit float WAV files of one or two channels are read";
        return false;
    }
    const size_t frameBytes = (size_t) channels * (size_t) (bits / 8);
    // Rounds down, dropping an incomplete last frame: 1000 bytes of 24-bit stereo give 166 frames
    // and leave 4 bytes unused.
    const size_t frames = dataSize / frameBytes;
    file.samples.resize (2 * frames);
    for (size_t i = 0; i < frames; ++i)
    {
        const auto* f = data + i * frameBytes;
        const float l = wavSample (f, format, bits);
        file.samples[2 * i] = l;
        // A mono sample goes to both sides.
        file.samples[2 * i + 1] = channels == 2 ? wavSample (f + bits / 8, format, bits) : l;
    }
    return true;
}
} // namespace

bool StereoFile::read (const std::string& path, std::string& error)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
    {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    wav = bytes.size() >= 12 && std::memcmp (bytes.data(), "RIFF", 4) == 0 && std::memcmp (bytes.data() + 8, "WAVE", 4) == 0;
    if (wav)
        return readWav (bytes, *this, error);
    sampleRate = 0.0;
    // One frame is two floats of 4 bytes. An empty file passes as zero frames.
    if (bytes.size() % 8 != 0)
    {
        error = path + " is not whole float32 stereo frames";
        return false;
    }
    samples.resize (bytes.size() / 4);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = floatAt (bytes.data() + 4 * i);
    return true;
}

bool StereoFile::write (const std::string& path, double rate, std::string& error) const
{
    // The comparison is case-sensitive, so a name ending in ".WAV" gets raw floats.
    const bool asWav = path.size() >= 4 && path.compare (path.size() - 4, 4, ".wav") == 0;
    std::string out;
    const auto dataBytes = (uint32_t) (samples.size() * 4);
    if (asWav)
    {
        const auto sr = (uint32_t) (rate + 0.5);
        out += "RIFF";
        // The 36 bytes are "WAVE" (4), the format chunk (8 + 16) and the data chunk's header (8).
        // For 100 frames the data is 800 bytes, this field 836 and the file 844.
        put32 (out, 36 + dataBytes);
        out += "WAVEfmt ";
        put32 (out, 16);
        put16 (out, 3);
        put16 (out, 2);
        put32 (out, sr);
        put32 (out, sr * 8);
        put16 (out, 8);
        put16 (out, 32);
        out += "data";
        put32 (out, dataBytes);
    }
    for (const float v : samples)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        put32 (out, bits);
    }
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (out.data(), (std::streamsize) out.size());
    // Closing before the test brings out errors that appear only when buffered bytes reach the
    // disk.
    file.close();
    if (! file)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace brm
