#pragma once

#include "TapeMagnet.h"

#include <vector>

namespace tape
{

/** One track: its tape and everything on the way to it and back. */
struct Channel
{
    Magnet tape;
    double zPe = 0.0, zDe = 0.0;       ///< pre- and de-emphasis
    double P1 = 0.0, P2 = 0.0;         ///< print-through one-poles
    double zLu = 0.0, zLd = 0.0;       ///< record low lift, playback low cut
    double zHiss = 0.0;                ///< hiss shelf
    double xl = 0.0;                   ///< crosstalk low-pass
    double zTilt = 0.0;                ///< bias tilt
    double bq[6] {};                   ///< head bump peak, dip and low cut
    double vu = 0.0, peak = 0.0;       ///< meters at the tape

    std::vector<float> line;           ///< the tape itself, in quarter-samples
    double h8 = 0.0;                   ///< the last tape output at eight times the rate

    /** Every filter and meter state of the path, and the tape's own numbers. */
    void clearPath() noexcept
    {
        zPe = zDe = P1 = P2 = zLu = zLd = zHiss = xl = zTilt = 0.0;
        for (double& s : bq)
            s = 0.0;
        vu = peak = 0.0;
    }

    /** Sum of the path's numbers for the fault check; numbers within 1e-20 become 0 (the bias
        and the machine constants stay). */
    double checksum() noexcept
    {
        double* v[] = { &tape.Mi, &tape.M, &tape.H, &tape.last, &tape.e1, &tape.e2, &tape.in, &tape.out,
                        &zPe, &zDe, &P1, &P2, &zLu, &zLd, &zHiss, &xl, &zTilt, &bq[0], &bq[1], &bq[2],
                        &bq[3], &bq[4], &bq[5], &vu, &peak, &h8 };
        double sum = tape.A + tape.k + tape.c + tape.alpha + tape.tail;
        for (double* p : v)
        {
            if (*p > -1e-20 && *p < 1e-20)
                *p = 0.0;
            sum += *p;
        }
        return sum;
    }
};

} // namespace tape
