#pragma once

#include "AfilterCircuit.h"
#include "dsp/OvOversamplerMorePair.h"

#include <cmath>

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

    /** Circuit::prepareDrive for the two channels' coefficients gl, gr and the shared values,
        as far as the parts on in f use it. */
    void prepare (double gl, double gr, const double* values, const Flags& f) noexcept
    {
        prepareCutoff (gl, gr, values, f);
        prepareGains (values);
    }

    /** The parts of prepare that follow from the coefficients. */
    void prepareCutoff (double gl, double gr, const double* values, const Flags& f) noexcept
    {
        v = values;
        g = Pair { gl, gr };
        h = 1.0 / (1.0 + g * (g + v[K_]));
        if (f.ladder)
        {
            G = g / (1.0 + g);
            const Pair G2 = G * G;
            a = 1.0 / (1.0 + v[LK] * G2 * G2);
        }
    }

    /** The parts of prepare that follow from the shared values alone: DRIVE's gains soft and
        hard (left as they are while DRIVE is 0, where nothing reads them). */
    void prepareGains (const double* values) noexcept
    {
        const double k = values[KIN];
        if (k != 0.0)
        {
            const double k2 = k * k;
            soft = std::sqrt (1.0 + k2);
            hard = k >= 1e-9 ? std::sqrt (std::sqrt (1.0 + k2 * k2)) / k : 1.0;
        }
    }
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

    /** True when every memory but the last dampings, and the previous input, is exactly zero:
        silence in then gives silence out and leaves the memories as they are. */
    bool atRest() const noexcept;

    /** The memories, word by word: word i of copy c at mem[i * OSR + c], so that neighbouring
        copies sit side by side. */
    Pair mem[OSR * copyWords] {};

private:
    Pair& word (int copyIndex, int w) noexcept;

    ov::OversamplerMorePair up8;
    Pair in[1 + 2 * ov::OversamplerMorePair::maxBlock] {}; ///< the 8x samples, after the one before
    const ov::AntiderivativeTable* table = &hardCurve();
    int copy = 0;
    Pair xp {};
};

} // namespace afilter
