#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace ov
{

/** v, or 0 where v is not finite or lies within +-1e-20: what a filter memory is put to rest as. */
inline double flushed (double v) noexcept
{
    return (! std::isfinite (v) || (v > -1e-20 && v < 1e-20)) ? 0.0 : v;
}

/** flushed() in place. */
inline void flushValue (double& v) noexcept
{
    v = flushed (v);
}

/** Scrubs a pair of filter memories: a value that is not finite or lies within +-1e-20 becomes 0. */
inline void flush (double* pair) noexcept
{
    flushValue (pair[0]);
    flushValue (pair[1]);
}

/** ln cosh x without overflow for large |x|: |x| + log1p(e^(-2|x|)) - ln 2. The antiderivative of tanh. */
inline double lnCosh (double x)
{
    const double a = std::abs (x);
    return a + std::log1p (std::exp (-2.0 * a)) - 0.6931471805599453;
}

/** True when every one of the n samples (float or double) is zero (either sign): the test a
    sleeping engine makes of each block, with no branch per sample. */
template <typename Sample>
inline bool silentBlock (const Sample* x, int n) noexcept
{
    static_assert (std::is_same_v<Sample, float> || std::is_same_v<Sample, double>);
    using Bits = std::conditional_t<sizeof (Sample) == 4, uint32_t, uint64_t>;
    Bits bits = 0;
    for (int i = 0; i < n; ++i)
    {
        Bits b;
        std::memcpy (&b, x + i, sizeof b);
        bits |= b;
    }
    return (Bits) (bits << 1) == 0;
}

/** True when the n floats of a and b are the same bit for bit (what memcmp would find equal), in
    one pass with no branch per value and no library call: the test each engine makes of its
    parameters on every block. */
inline bool sameBits (const float* a, const float* b, int n) noexcept
{
    uint32_t diff = 0;
    for (int i = 0; i < n; ++i)
    {
        uint32_t x, y;
        std::memcpy (&x, a + i, sizeof x);
        std::memcpy (&y, b + i, sizeof y);
        diff |= x ^ y;
    }
    return diff == 0;
}

/** An array var of count numbers, each float widened to double, in order (empty for count <= 0).
    Allocates: for reports, not for the audio thread. */
juce::var toVarArray (const float* values, int count);

} // namespace ov
