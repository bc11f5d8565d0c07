#pragma once

#include "dsp/OvHalfbandPair.h"

namespace tape
{

using ov::Pair; ///< (left, right)

/** The head's 63-tap linear-phase filter over a straight run of both tracks. x holds the last
    firHistory values before the sub-chunk, oldest first, then its m new ones; new sample i comes
    out as the folded sum centred 31 samples behind it, times g[i], into L[i] and R[i]. folded
    holds the taps from the centre out, each in both lanes. */
struct HeadFirRun
{
    static constexpr int firHistory = 64;

    const Pair* folded;
    const Pair* x;
    const double* g;
    double* L;
    double* R;
};

using HeadFirPass = void (*) (const HeadFirRun& h, int m);

/** The build for any x86-64 (or other) processor: the plain reference. */
void headFirAnywhere (const HeadFirRun& h, int m) noexcept;

/** The build this processor runs fastest (two samples per instruction with AVX2); the same bits. */
extern const HeadFirPass headFir;

} // namespace tape
