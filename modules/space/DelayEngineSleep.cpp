// The delay on silence: the runs of silent and quiet writes its lines keep, the residue it lets
// go of, when it is at rest, and what moves on while it sleeps.

#include "DelayEngine.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace delay
{

void Engine::noteWrites (int from, int m) noexcept
{
    // The largest magnitude written (the lines hold no number that is not finite), as the
    // writes found it or read back four slots at a time where they lie in a row.
    if (largestWritten >= 0.0f)
    {
        const float largest = largestWritten;
        largestWritten = -1.0f;
        return noteLargest (largest, m);
    }
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 top = _mm_setzero_ps();
    float largest = 0.0f;
    for (const float* line : { bufL.data(), bufR.data() })
    {
        const int first = std::min (m, size - from); // from the slot `from` up to the line's end
        for (int part = 0; part < 2; ++part)
        {
            const float* at = part == 0 ? line + from : line;
            const int count = part == 0 ? first : m - first;
            int i = 0;
            for (; i + 4 <= count; i += 4)
                top = _mm_max_ps (top, _mm_and_ps (_mm_loadu_ps (at + i), magnitude));
            for (; i < count; ++i)
                largest = std::max (largest, std::abs (at[i]));
        }
    }
    alignas (16) float four[4];
    _mm_store_ps (four, top);
    noteLargest (std::max ({ largest, four[0], four[1], four[2], four[3] }), m);
}

void Engine::noteLargest (float largest, int m) noexcept
{
    zeroRun = largest == 0.0f ? std::min (size, zeroRun + m) : 0;
    quietRun = largest < residue ? std::min (size, quietRun + m) : 0;
    stirred = stirred || largest != 0.0f;
}

bool Engine::colourBelow (double limit) noexcept
{
    for (const auto& c : ch)
    {
        const double states[] = { c.hp[0], c.hp[1], c.lp[0], c.lp[1], c.a1[0], c.a1[1], c.a2[0], c.a2[1], c.t1, c.t2, c.env, c.dc };
        for (double v : states)
            if (! (std::abs (v) <= limit))
                return false;
    }
    if (apClear)
        return true;
    for (const auto& c : ch)
        for (const auto& line : c.ap)
            for (float v : line)
                if (! (std::abs (v) <= limit))
                    return false;
    if (limit == 0.0)
        apClear = true;
    return true;
}

void Engine::letGoOfResidue() noexcept
{
    // Everything the lines hold is below -240 dB, no repeat can grow (the feedback is under
    // unity, nothing holds the loop), and silence comes in: what is left is let go at once
    // rather than over the minutes it would take to fade out of the floats, so the repeats end
    // in true silence. What a sound after it would have met of it lies far under 1e-6.
    if (! stirred || quietRun < fresh || peakIn[0] != 0.0 || peakIn[1] != 0.0 || holding || hd != 0.0 || ! (fb < 1.0)
        || ! (q[feedbackIndex] < 100.0f) || ! colourBelow (residue))
        return;
    unwrittenZero = false; // what is let go stays on the lines, far below hearing
    fresh = 0;
    zeroRun = quietRun = 0;
    stirred = false;
    clearColour();
}

bool Engine::settled()
{
    // At rest on silence: every slot a head may read and every memory a repeat passes through
    // holds exactly zero, and nothing holds the loop. Asleep, only what keeps time moves on.
    return primed && ! holding && hd == 0.0 && zeroRun >= fresh && colourBelow (0.0);
}

void Engine::slept (int n)
{
    // What run would do on n samples of silence where every line and memory holds zero: the
    // settings, glides and LFOs of each sub-chunk, the heads, the input envelope and the
    // all-pass position. Lines written with zeros would stay as they are read: silent.
    takeSettings();
    for (int off = 0; off < n; off += 64)
    {
        const int m = std::min (64, n - off);
        settle (m);
        headsOnSilence (m);
        for (int i = 0; i < m && env != 0.0; ++i)
            env = followed (env, 0.0, 0.0);
        apW = (apW + m) & apMask;
    }
    repair();
    publish();
}

void Engine::headsOnSilence (int m) noexcept
{
    const double want[2] = { tl, tr };
    for (int s = 0; s < 2; ++s)
    {
        Channel& c = ch[s];
        for (int i = 0; i < m; ++i)
        {
            // head<> without its reads.
            if (glide)
            {
                if (c.dA == want[s])
                    break;
                c.dA += std::clamp ((want[s] - c.dA) * gk, -1.0, 0.75);
                continue;
            }
            if (c.xf == 0.0)
            {
                if (c.dA == want[s])
                    break;
                c.dB = want[s];
            }
            c.xf += xinc;
            if (c.xf >= 1.0)
            {
                c.dA = c.dB;
                c.xf = 0.0;
            }
        }
    }
}

} // namespace delay
