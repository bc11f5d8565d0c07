// Eight-wide values live only inside these functions and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "OvOversamplerPairF.h"
#include "OvOversamplerPairBody.h"

#include <algorithm>
#include <cstring>

namespace ov
{

namespace
{
using Buffers = OversamplerPairF::Buffers;
using pairbody::downBody;
using pairbody::keepHistory;
using pairbody::upBody;
using Shape = OversamplerPair;

/** Two and four consecutive samples of both channels. */
using PairF2 = float __attribute__ ((vector_size (16)));
using PairF4 = float __attribute__ ((vector_size (32)));
using PairF8 = float __attribute__ ((vector_size (64)));

/** The half-band tables rounded to float, made while the library loads. */
struct Taps
{
    float outer[pairbody::D], inner[pairbody::D2];

    // Copying narrows each tap to float. pairbody::D and D2 set how many entries are read, so the
    // source tables must hold at least that many.
    Taps()
    {
        std::copy_n (hbCoeffs().data(), pairbody::D, outer);
        std::copy_n (hb2Coeffs().data(), pairbody::D2, inner);
    }
};
const Taps taps;

void upAnywhere (Buffers& b, const float* h, const float* h2, int n) noexcept { upBody<PairF2> (b, h, h2, n); }
void downAnywhere (Buffers& b, const float* h, const float* h2, Pair* out, int n) noexcept
{
    downBody<PairF2> (b, h, h2, out, n);
}

using UpPass = void (*) (Buffers&, const float*, const float*, int) noexcept;
using DownPass = void (*) (Buffers&, const float*, const float*, Pair*, int) noexcept;

#if defined(__x86_64__)
// Four samples per instruction, multiplies and adds fused where they meet.
__attribute__ ((target ("avx2,fma"))) void upAvx2 (Buffers& b, const float* h, const float* h2, int n) noexcept
{
    upBody<PairF4> (b, h, h2, n);
}

__attribute__ ((target ("avx2,fma"))) void downAvx2 (Buffers& b, const float* h, const float* h2, Pair* out, int n) noexcept
{
    downBody<PairF4> (b, h, h2, out, n);
}

// Eight samples per instruction where the processor has AVX-512.
__attribute__ ((target ("avx512f,fma"))) void upAvx512 (Buffers& b, const float* h, const float* h2, int n) noexcept
{
    upBody<PairF8> (b, h, h2, n);
}

__attribute__ ((target ("avx512f,fma"))) void downAvx512 (Buffers& b, const float* h, const float* h2, Pair* out, int n) noexcept
{
    downBody<PairF8> (b, h, h2, out, n);
}

// hasAvx2() has to come first: it initialises the processor data that __builtin_cpu_supports
// reads, and this runs while the library loads.
const bool avx2 = simd::hasAvx2() && __builtin_cpu_supports ("fma"); // every AVX2 processor so far has FMA
const bool avx512 = avx2 && __builtin_cpu_supports ("avx512f");
// Constants in one file are initialised in the order written, so both flags are settled before
// this choice. avx512 includes avx2, so a processor without FMA gets upAnywhere whatever else it
// supports.
const UpPass upPass = avx512 ? upAvx512 : avx2 ? upAvx2 : upAnywhere;
const DownPass downPass = avx512 ? downAvx512 : avx2 ? downAvx2 : downAnywhere;
#else
const UpPass upPass = upAnywhere;
const DownPass downPass = downAnywhere;
#endif
} // namespace

// H and H2 point into the one shared table, not into the object, so they stay valid in a copy of
// it.
OversamplerPairF::OversamplerPairF()
    : H (taps.outer), H2 (taps.inner)
{
    // The buffers have no initialiser of their own; without this the first block would be filtered
    // against indeterminate history.
    reset();
}

void OversamplerPairF::reset()
{
    std::memset (&b, 0, sizeof b);
    blockSize = 0;
}

Pair* OversamplerPairF::up (const Pair* in, int count) noexcept
{
    // The clamped count is kept for down(). Samples beyond maxBlock are not read, and a count of
    // zero or less makes an empty block.
    const int n = blockSize = std::clamp (count, 0, maxBlock);
    for (int i = 0; i < n; ++i)
        b.x[Shape::xHistory + i] = __builtin_convertvector (in[i], PairF);
    upPass (b, H, H2, n);
    // Only after the pass may the tail move to the front, where the next block finds it as
    // history. The lengths follow each buffer's rate: for n = 8, x has 8 new samples, u has 16 and
    // v has 32.
    keepHistory (b.x, Shape::xHistory + n, Shape::xHistory);
    keepHistory (b.u, Shape::uHistory + 2 * n, Shape::uHistory);
    return b.v;
}

void OversamplerPairF::down (Pair* out) noexcept
{
    // The length comes from the last up(), so each up() is to be followed by one down(); a second
    // one would push the same block into the histories again.
    const int n = blockSize;
    downPass (b, H, H2, out, n);
    keepHistory (b.e, Shape::eHistory + 2 * n, Shape::eHistory);
    keepHistory (b.o, Shape::oHistory + 2 * n, Shape::oHistory);
    keepHistory (b.we, Shape::weHistory + n, Shape::weHistory);
    keepHistory (b.wo, Shape::woHistory + n, Shape::woHistory);
}

} // namespace ov
