#pragma once

#include "OvParam.h"
#include "dsp/OvBiquadSection.h"
#include "dsp/OvGlide.h"
#include "dsp/OvHermite.h"
#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace fxboard
{

constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

/** What every effect of the board is handed for one block of at most 32 samples. */
struct Block
{
    double fs = 48000.0;
    int m = 32;
    double kc = 1.0;    ///< glide factor of this block
    double ks = 1.0;    ///< the slower glide of the phaser's centre
    double fstep = 0.0; ///< switching-fade step
    const float* q = nullptr; ///< the parameters, held to their ranges
    bool quietIn = false;     ///< the board's input to this run is silent: the lines look at what they take in
};

inline double frac (double x) noexcept { return x - std::floor (x); }

inline double smoothstep (double f) noexcept { return f * f * (3.0 - 2.0 * f); }

using ov::choiceOf;
using ov::glide;
using ov::section;

/** The loop limiter: untouched up to twice full scale, never past three times. */
inline double lim2 (double v) noexcept
{
    const double a = std::abs (v);
    if (a <= 2.0)
        return v;
    const double y = 2.0 + std::tanh (a - 2.0);
    return v < 0.0 ? -y : y;
}

/** Moves an effect's switching fade by one block; s0 and s1 are the smoothstep gains before and
    after, the caller ramps between them. */
inline void stepFade (double& fade, bool on, double fstep, double& s0, double& s1) noexcept
{
    s0 = smoothstep (fade);
    fade = on ? std::min (1.0, fade + fstep) : std::max (0.0, fade - fstep);
    s1 = smoothstep (fade);
}

/** Writes a block into a unit's stereo line without reading it: a unit that is off keeps its line
    current, so it starts from the sound before it when it comes on. */
inline void writeLines (std::vector<float>& bl, std::vector<float>& br, int mask, int& w, const double* l,
                        const double* r, int m) noexcept
{
    for (int i = 0; i < m; ++i)
    {
        w = (w + 1) & mask;
        bl[(size_t) w] = (float) l[i];
        br[(size_t) w] = (float) r[i];
    }
}

/** A delay line read d samples behind slot wi: exact at whole samples, a straight line under one
    sample, four-point Hermite otherwise. */
inline double readLine (const float* line, int mask, int wi, double d) noexcept
{
    const int i = (int) std::floor (d);
    const double f = d - i;
    const double y0 = line[(wi - i) & mask];
    if (f == 0.0)
        return y0;
    const double y1 = line[(wi - i - 1) & mask];
    if (i == 0)
        return y0 + f * (y1 - y0);
    const double ym = line[(wi - i + 1) & mask];
    const double y2 = line[(wi - i - 2) & mask];
    return ov::hermite (ym, y0, y1, y2, f);
}

/** The smallest power of two from 256 up that is at least need. */
inline int lineSizeFor (double need) noexcept
{
    int size = 256;
    while (need > size)
        size *= 2;
    return size;
}

} // namespace fxboard
