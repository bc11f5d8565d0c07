#pragma once

#include "CompLanes.h"
#include "dsp/OvAdaaPair.h"
#include "dsp/OvOversamplerPair.h"

namespace comp
{

// Four-wide values never cross a call here: the curves are always inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

/** The odd colour: what the soft curve u / sqrt(1 + u^2) takes off the straight line, lane by
    lane on a Pair or a PairTwice. Its antiderivative is sqrt(1 + u^2) - u^2 / 2, whose difference
    quotient between b and a, with s(u) = sqrt(1 + u^2), is (a + b) (1 / (s(a) + s(b)) - 1/2):
    s is kept from each sample, and no step is too small. */
struct OddCut
{
    template <typename V>
    static inline __attribute__ ((always_inline)) V f (const V& u) noexcept { return u / ov::sqrtOf (1.0 + u * u) - u; }
    template <typename V>
    static inline __attribute__ ((always_inline)) V kept (const V& u) noexcept { return ov::sqrtOf (1.0 + u * u); }
    template <typename V>
    static inline __attribute__ ((always_inline)) V average (const V& a, const V& b, const V& sa, const V& sb) noexcept
    {
        return (a + b) * (1.0 / (sa + sb) - 0.5);
    }
};

/** The even colour: the square; the difference quotient of its antiderivative u^3 / 3 between b
    and a is (a^2 + a b + b^2) / 3. */
struct Square
{
    template <typename V>
    static inline __attribute__ ((always_inline)) V f (const V& u) noexcept { return u * u; }
    template <typename V>
    static inline __attribute__ ((always_inline)) V kept (const V& u) noexcept { return u; }
    template <typename V>
    static inline __attribute__ ((always_inline)) V average (const V& a, const V& b, const V&, const V&) noexcept
    {
        return (a * a + a * b + b * b) * (1.0 / 3.0);
    }
};

#pragma GCC diagnostic pop

/** The colour stage of one configuration, both channels side by side (left, right): what the
    gain element adds is made at four times the rate, on the part it adds only, with the curve
    averaged between samples; the sound itself waits the stage's delay in a ring. */
struct ColourStage
{
    static constexpr int ring = 128;

    /** As constructed: oversampler, both curve units, the ring and the DC blocker at rest. */
    void clear() noexcept;

    /** n (at most a chunk) samples of the sound after the gain element, coloured in place.
        colour is the model's (1 odd, 2 even); rt = sqrt (amount); both[i] is sample i's deepest
        gain (the even colour grows with it); dcA the DC blocker's coefficient. */
    void process (int colour, double amount, double rt, double dcA, Lanes* y, const double* both, int n) noexcept;

    ov::OversamplerPairF os;
    ov::AdaaPair<OddCut> odd;
    ov::AdaaPair<Square> even;
    Lanes cy[ring] {}; // the sound itself, waiting while its colour is made
    int cp = 0;        // write position in cy
    Lanes dc {}, dcx {}; // the even colour's DC blocker
};

} // namespace comp
