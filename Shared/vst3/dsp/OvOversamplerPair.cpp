// Four-wide values live only inside these functions and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "OvOversamplerPair.h"
#include "OvOversamplerPairBody.h"

#include <algorithm>
#include <cstring>

namespace ov
{

/** Two consecutive samples of a pair of channels: (left, right) of one, then of the next (the
    same type as in OvAdaaPair.h). */
using PairTwice = double __attribute__ ((vector_size (32)));

namespace
{
using Buffers = OversamplerPair::Buffers;
using pairbody::downBody;
using pairbody::keepHistory;
using pairbody::upBody;

void upAnywhere (Buffers& b, const double* H, const double* H2, int n) noexcept { upBody<Pair> (b, H, H2, n); }
void downAnywhere (Buffers& b, const double* H, const double* H2, Pair* out, int n) noexcept
{
    downBody<Pair> (b, H, H2, out, n);
}

using UpPass = void (*) (Buffers&, const double*, const double*, int) noexcept;
using DownPass = void (*) (Buffers&, const double*, const double*, Pair*, int) noexcept;

#if defined(__x86_64__)
// Two samples per instruction. Without FMA (not enabled here) the operations and their order are
// those of the two-lane build, so both give the same bits.
__attribute__ ((target ("avx2"))) void upAvx2 (Buffers& b, const double* H, const double* H2, int n) noexcept
{
    upBody<PairTwice> (b, H, H2, n);
}

__attribute__ ((target ("avx2"))) void downAvx2 (Buffers& b, const double* H, const double* H2, Pair* out, int n) noexcept
{
    downBody<PairTwice> (b, H, H2, out, n);
}

const bool avx2 = simd::hasAvx2();
const UpPass upPass = avx2 ? upAvx2 : upAnywhere;
const DownPass downPass = avx2 ? downAvx2 : downAnywhere;
#else
const UpPass upPass = upAnywhere;
const DownPass downPass = downAnywhere;
#endif

} // namespace

OversamplerPair::OversamplerPair()
    : H (hbCoeffs().data()), H2 (hb2Coeffs().data())
{
    reset();
}

void OversamplerPair::reset()
{
    std::memset (&b, 0, sizeof b);
    blockSize = 0;
}

Pair* OversamplerPair::up (const Pair* in, int count) noexcept
{
    const int n = blockSize = std::clamp (count, 0, maxBlock);
    std::copy (in, in + n, b.x + xHistory);
    upPass (b, H, H2, n);
    keepHistory (b.x, xHistory + n, xHistory);
    keepHistory (b.u, uHistory + 2 * n, uHistory);
    return b.v;
}

void OversamplerPair::down (Pair* out) noexcept
{
    const int n = blockSize;
    downPass (b, H, H2, out, n);
    keepHistory (b.e, eHistory + 2 * n, eHistory);
    keepHistory (b.o, oHistory + 2 * n, oHistory);
    keepHistory (b.we, weHistory + n, weHistory);
    keepHistory (b.wo, woHistory + n, woHistory);
}

} // namespace ov
