#pragma once

#include "CompLanes.h"
#include "dsp/OvAdaaPair.h"
#include "dsp/OvOversamplerPairF.h"

namespace comp
{

// Four-wide values never cross a call here: the curves are always inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

/** The odd colour: what the soft curve u / sqrt(1 + u^2) takes off the straight line, and its
    antiderivative, lane by lane on a Pair or a PairTwice. */
struct OddCut
{
    template <typename V>
    static inline __attribute__ ((always_inline)) V f (const V& u) noexcept { return u / ov::sqrtOf (1.0 + u * u) - u; }
    template <typename V>
    static inline __attribute__ ((always_inline)) V F (const V& u) noexcept { return ov::sqrtOf (1.0 + u * u) - 0.5 * u * u; }
};

/** The even colour: the square, and its antiderivative. */
struct Square
{
    template <typename V>
    static inline __attribute__ ((always_inline)) V f (const V& u) noexcept { return u * u; }
    template <typename V>
    static inline __attribute__ ((always_inline)) V F (const V& u) noexcept { return u * u * u * (1.0 / 3.0); }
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
