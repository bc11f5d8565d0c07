#pragma once

#include <cmath>

namespace limit
{

/** One of the limiter's five characters. */
struct Style
{
    const char* name;
    double rel;   ///< factor on the release time
    int smooth;   ///< 1: one moving average (a straight ramp); 2: two in a row (an S-shaped ramp)
    double knee;  ///< dB either side of the ceiling; 0 = hard knee
    int pre;      ///< stage ahead of the limiter: 0 none, 1 soft clipper, 2 transient clipper
    bool linear;  ///< the release runs at a steady number of dB per second
};

constexpr int styleCount = 5;
extern const Style styles[styleCount];

/** Delay of the true-peak measure, samples. */
constexpr int TPK = 98;
/** Delay of the clipper stage: the 4x oversampler's 80 samples plus 1 for the antialiasing. */
constexpr int PRE = 81;

/** The nearest integer, halves away from zero. */
inline int roundAway (double x) noexcept { return (int) std::round (x); }

/** The style index of a parameter value: nearest integer (halves to even), clamped to 0..4. */
int styleOf (float value) noexcept;

/** The look-ahead in samples: at least 4. */
int lookSamples (double lookMs, double fs) noexcept;

} // namespace limit
