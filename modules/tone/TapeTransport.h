#pragma once

#include "TapeMachine.h"

#include <cstdint>

namespace tape
{

/** Where the playback head reads the tape against where it was written, sample by sample:
    the centre delay, wow, flutter, drift and scrape flutter (related but different on the two
    tracks), the lag the reels build up while they stop or start, and the drop-outs. */
class Transport
{
public:
    static constexpr int maxSub = 64;

    /** Unit vector turning at a fixed rate. */
    struct Spin
    {
        double c = 1.0, s = 0.0;
        void turn (const Spin& by) noexcept
        {
            const double nc = c * by.c - s * by.s;
            s = s * by.c + c * by.s;
            c = nc;
        }
        void renormalise() noexcept
        {
            const double g = 1.5 - 0.5 * (c * c + s * s);
            c *= g;
            s *= g;
        }
    };

    enum Seed
    {
        driftL,
        driftR,
        scrape,
        hissL,
        hissR,
        dropSeed
    };

    /** The common 32-bit generator, read as a value in [-1, 1). */
    static double random (uint32_t& seed) noexcept
    {
        seed = seed * 1664525u + 1013904223u;
        return (double) (int32_t) seed / 2147483648.0;
    }

    /** The tape length for rate fs (a power of two holding 2.7 s of quarter-samples), seeds
        and every moving part at rest, full speed. */
    void start (double fs) noexcept;

    /** No lag, no catch-up, no drop-out (a fault or a latency switch). */
    void reset() noexcept;

    /** After a fault: the spins back to their start, the speed to where `stop` puts it. */
    void restart (bool stopOn) noexcept;

    /** Rates, drift and scrape filters for new machine settings. */
    void setup (const MachineSettings& m, double fs) noexcept;

    /** The centre delay for the latency the frame applied. */
    void place (int appliedLatency, bool eightTimes) noexcept;

    /** Wobble offsets DL, DR over m samples for wow and flutter fractions W, F and width angle
        theta; on a jump the sizes take their targets at once. */
    void wobble (int m, double W, double F, double theta, bool jump) noexcept;

    /** Speed SP, lag SO and catch-up weight XF over m samples. */
    void stopStart (int m, bool stopOn, double stopTime) noexcept;

    /** Drop-out gains DG over m samples for DROPOUTS in percent. */
    void drops (int m, double drop) noexcept;

    /** The read delay in quarter-samples for quarter ph (0..3) of base sample i is
        from + (ph + 1) drift, held to [1, dmax]; DM = DL or DR. */
    struct ReadLine
    {
        double from, drift;
    };
    ReadLine readLine (const double* DM, int i) const noexcept
    {
        return { dbase + DM[i] + SO[i], (DM[i + 1] - DM[i]) * 0.25 + 1.0 - SP[i] };
    }

    /** Sum of the moving values (for the fault check); clears the scrape states when tiny. */
    double checksum() noexcept;

    double fs = 48000.0;
    int size = 65536, mask = 65535;
    double dmax = 65528.0;
    double dbase = 3.0, lim = 1.0;

    Spin wowV, flutV, flut2V, humV;
    Spin wowR, flutR, flut2R, humR;
    double a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0, da = 0.0, zRms = 1.0;
    double sb0 = 0.0, sb1 = 0.0, sb2 = 0.0, sa1 = 0.0, sa2 = 0.0, sz0 = 0.0, sz1 = 0.0, scRms = 1.0;
    double aw = 0.0, af = 0.0, af2 = 0.0, ad = 0.0, asc = 0.0;
    uint32_t seed[6] {};
    double lastL = 0.0, lastR = 0.0, slowL = 0.0, slowR = 0.0;
    double sp = 1.0, so = 0.0, xf = 0.0, oA = 0.0, nextOA = 0.0, pos = 0.0;
    double drT = 0.0, drLen = 1.0, drDep = 0.0, dgNow = 1.0;
    double fw = 1.1, ff = 8.5, fsc = 3400.0;

    double DL[maxSub + 1] {}, DR[maxSub + 1] {};
    double SP[maxSub] {}, SO[maxSub] {}, XF[maxSub] {}, DG[maxSub] {};
};

} // namespace tape
