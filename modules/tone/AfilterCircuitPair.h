#pragma once

#include "AfilterCircuit.h"
#include "dsp/OvOversamplerMorePair.h"

namespace afilter
{

using ov::Pair; ///< (left, right)

/** What one base sample hands the eight core calls of both channels: the cutoff coefficient and
    what follows from it per channel, what follows from the shared values once. */
struct DrivePair
{
    const double* v = nullptr; ///< the current gliding values
    Pair g {}, h {}, G {}, a {}; ///< as in Drive, left and right
    double soft = 1.0, hard = 1.0;

    /** Drive::prepareDrive for the two channels' coefficients gl, gr and the shared values v. */
    void prepare (double gl, double gr, const double* values) noexcept;
};

/** Circuit for both channels side by side (left and right in the two lanes), a block at a time:
    the same last doubling, the same eight interleaved copies of the filter memory, the same
    operations per lane in the same order. Its plain one-channel form is Circuit. */
class CircuitPair
{
public:
    static constexpr int copyWords = Circuit::copyWords;

    void reset() noexcept;

    /** The block's n 4x samples through the last doubling and the filter, in place; 4x sample
        j takes its drive from drives[j / 4]. */
    void run (Pair* u, int n, const DrivePair* drives, const Flags& f) noexcept;

    /** As Circuit::clearIdle and Circuit::repair, on both channels. */
    void clearIdle (const Flags& f, double k) noexcept;
    void repair (double k) noexcept;

    Pair mem[OSR * copyWords] {};

private:
    /** One 8x sample x after prev through the copy of the memory at s. */
    Pair core (Pair* s, Pair x, Pair prev, const DrivePair& d, const Flags& f) const noexcept;
    Pair shape (Pair x, Pair xp0, const DrivePair& d) const noexcept;
    static Pair svf (Pair* s, Pair x, const DrivePair& d, bool nonlinear) noexcept;

    ov::OversamplerMorePair up8;
    const ov::AntiderivativeTable* table = &hardCurve();
    int copy = 0;
    Pair xp {};
};

} // namespace afilter
