#pragma once

#include "dsp/OvHalfbandPair.h"

namespace tape
{

using ov::Pair; ///< (left, right)

/** Both tracks' writes and plain head reads over a sub-chunk: for each base sample i its four
    quarter-samples tape4[4 i + ph] * mo[i] go on the lines at (wp + 4 i + ph) & mask, then the
    head reads each of them back at d = from[i] + (ph + 1) drift[i] (held to 1..dmax) by the
    four-point Hermite, silence where d reaches past what was written (sn, the count of written
    quarter-samples, starts at since and stops at size). */
struct HeadReads
{
    float* lines[2];
    int mask, size, since;
    unsigned wp;
    double dmax;
    const Pair* tape4;
    const double* mo;
    const Pair* from;
    const Pair* drift;
};

/** The reads into z (4 m quarter-samples); the largest value written, in size, per track. */
using HeadReadPass = Pair (*) (const HeadReads& h, Pair* z, int m);

/** The build for any x86-64 (or other) processor: the plain reference. */
Pair readHeadsAnywhere (const HeadReads& h, Pair* z, int m) noexcept;

/** The build this processor runs fastest (AVX2 where it has it); the same bits. */
extern const HeadReadPass readHeads;

} // namespace tape
