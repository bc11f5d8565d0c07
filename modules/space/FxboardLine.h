#pragma once

#include "FxboardShared.h"

#include <vector>

namespace fxboard
{

/** Whether the m slots written last, up to slot w, are silent in both lines (a mono line passes
    itself twice). */
inline bool slotsSilent (const float* a, const float* b, int mask, int w, int m) noexcept
{
    bool silent = true;
    for (int k = 0; k < m; ++k)
    {
        const int i = (w - k) & mask;
        silent = silent && a[i] == 0.0f && b[i] == 0.0f;
    }
    return silent;
}

/** How long a line has taken in nothing but silence, up to its length: at its length the whole
    line holds silence. The slots are looked at only while the board's input is silent; sound in
    counts the line as sounding without a look. */
class LineQuiet
{
public:
    void emptied (int size) noexcept { quiet = size; }
    void wrote (const float* a, const float* b, int mask, int w, int m, bool look, int size) noexcept
    {
        quiet = look && slotsSilent (a, b, mask, w, m) ? std::min (quiet + m, size) : 0;
    }
    bool empty (int size) const noexcept { return quiet >= size; }

private:
    int quiet = 0;
};

/** A stereo delay line of floats, a power of two long, one slot on per sample; the newest sample
    sits at slot w. */
class StereoLine
{
public:
    /** Sized for need samples and emptied. */
    void start (double need)
    {
        size = lineSizeFor (need);
        mask = size - 1;
        w = 0;
        bl.assign ((size_t) size, 0.0f);
        br.assign ((size_t) size, 0.0f);
        quiet.emptied (size);
    }

    void clear() noexcept
    {
        std::fill (bl.begin(), bl.end(), 0.0f);
        std::fill (br.begin(), br.end(), 0.0f);
        quiet.emptied (size);
    }

    /** A block in, nothing read: an effect that is off keeps its line current (and counts the
        block, see wrote). */
    void write (const double* l, const double* r, int m, bool look) noexcept
    {
        writeLines (bl, br, mask, w, l, r, m);
        wrote (m, look);
    }

    /** On to the next slot. */
    void advance() noexcept { w = (w + 1) & mask; }
    /** Writes the slot w. */
    void put (double l, double r) noexcept
    {
        bl[(size_t) w] = (float) l;
        br[(size_t) w] = (float) r;
    }
    /** The next slot, written. */
    void push (double l, double r) noexcept
    {
        advance();
        put (l, r);
    }

    /** Reads d samples behind slot w (the newest, or the one about to be written). */
    double readL (double d) const noexcept { return readLine (bl.data(), mask, w, d); }
    double readR (double d) const noexcept { return readLine (br.data(), mask, w, d); }

    /** Counts the block of m samples just written (see LineQuiet). */
    void wrote (int m, bool look) noexcept { quiet.wrote (bl.data(), br.data(), mask, w, m, look, size); }
    /** True when the line holds nothing but silence. */
    bool empty() const noexcept { return quiet.empty (size); }
    /** m samples of silence while the board sleeps: an empty line stays empty, its slot moves on. */
    void skip (int m) noexcept { w = (w + m) & mask; }

    int w = 0;

private:
    int size = 256, mask = 255;
    std::vector<float> bl, br;
    LineQuiet quiet;
};

} // namespace fxboard
