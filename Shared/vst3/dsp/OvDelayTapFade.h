#pragma once

#include <algorithm>

namespace ov
{

/** The read tap of a delay ring that moves to a new length behind a short linear crossfade
    between the old and the new tap, so that a delay change is never a jump in time. A move is
    asked for at a block boundary; one asked for during a move follows once that move is done.
    Plain state of one audio thread. */
struct DelayTapFade
{
    int from = 0;       ///< the tap faded out (equal to `to` when not moving)
    int to = 0;         ///< the tap faded in, the delay reached at the end of a move
    float pos = 1.0f;   ///< the new tap's weight, 1 when not moving
    float step = 0.01f; ///< weight change per sample

    /** Straight to a delay, no fade (after a prepare, or while nobody hears the delayed signal). */
    void jump (int delay) noexcept
    {
        from = to = delay;
        pos = 1.0f;
    }

    /** At a block boundary: start moving to a new delay unless a move is under way. */
    void retarget (int delay) noexcept
    {
        if (pos >= 1.0f && delay != to)
        {
            from = to;
            to = delay;
            pos = 0.0f;
        }
    }

    bool moving() const noexcept { return from != to; }

    /** One sample on: the weight of the `to` tap for it. The move ends when it reaches 1. */
    float advance() noexcept
    {
        if (from == to)
            return 1.0f;
        pos = std::min (1.0f, pos + step);
        if (pos >= 1.0f)
            from = to;
        return pos;
    }

    /** The delayed sample from a ring of `size` slots whose write position for it is `w`
        (already written): the new tap, crossfaded from the old one while moving. */
    float read (const float* ring, int size, int w, float weight) const noexcept
    {
        const float now = ring[wrap (w - to, size)];
        if (weight >= 1.0f)
            return now;
        const float was = ring[wrap (w - from, size)];
        return was + (now - was) * weight;
    }

    static int wrap (int i, int size) noexcept { return i < 0 ? i + size : i; }
};

} // namespace ov
