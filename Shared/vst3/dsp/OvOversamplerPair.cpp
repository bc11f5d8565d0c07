// Four- and eight-wide values live only inside these functions and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "OvOversamplerPair.h"
#include "OvOversamplerPairBody.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace ov
{

namespace
{
using pairbody::downBody;
using pairbody::keepHistory;
using pairbody::upBody;

/** Two consecutive samples of a pair of channels in doubles (the same type as in OvAdaaPair.h). */
using PairTwice = double __attribute__ ((vector_size (32)));
/** Two, four and eight consecutive samples of both channels in floats. */
using PairF2 = float __attribute__ ((vector_size (16)));
using PairF4 = float __attribute__ ((vector_size (32)));
using PairF8 = float __attribute__ ((vector_size (64)));

/** The filter passes of one sample type, in the build this processor runs best. */
template <typename S>
struct Passes
{
    using Buffers = typename OversamplerPairOf<S>::Buffers;
    using Tap = typename OversamplerPairOf<S>::Tap;
    using Up = void (*) (Buffers&, const Tap*, const Tap*, int) noexcept;
    using Down = void (*) (Buffers&, const Tap*, const Tap*, Pair*, int) noexcept;

    /** The passes reading V at a time. */
    template <typename V>
    static void upWith (Buffers& b, const Tap* h, const Tap* h2, int n) noexcept
    {
        upBody<V> (b, h, h2, n);
    }
    template <typename V>
    static void downWith (Buffers& b, const Tap* h, const Tap* h2, Pair* out, int n) noexcept
    {
        downBody<V> (b, h, h2, out, n);
    }

    Up up;
    Down down;
};

using PassesD = Passes<Pair>;
using PassesF = Passes<PairF>;

#if defined(__x86_64__)
// Doubles: two samples per instruction, each tap's multiply and add fused (one rounding fewer
// per tap than the two-lane build: the two differ by rounding, about 1e-16 of the level).
__attribute__ ((target ("avx2,fma"))) void upAvx2 (PassesD::Buffers& b, const double* h, const double* h2, int n) noexcept
{
    upBody<PairTwice> (b, h, h2, n);
}
__attribute__ ((target ("avx2,fma"))) void downAvx2 (PassesD::Buffers& b, const double* h, const double* h2, Pair* out, int n) noexcept
{
    downBody<PairTwice> (b, h, h2, out, n);
}

// Floats: four samples per instruction, multiplies and adds fused where they meet...
__attribute__ ((target ("avx2,fma"))) void upAvx2 (PassesF::Buffers& b, const float* h, const float* h2, int n) noexcept
{
    upBody<PairF4> (b, h, h2, n);
}
__attribute__ ((target ("avx2,fma"))) void downAvx2 (PassesF::Buffers& b, const float* h, const float* h2, Pair* out, int n) noexcept
{
    downBody<PairF4> (b, h, h2, out, n);
}

// ...and eight where the processor has AVX-512.
__attribute__ ((target ("avx512f,fma"))) void upAvx512 (PassesF::Buffers& b, const float* h, const float* h2, int n) noexcept
{
    upBody<PairF8> (b, h, h2, n);
}
__attribute__ ((target ("avx512f,fma"))) void downAvx512 (PassesF::Buffers& b, const float* h, const float* h2, Pair* out, int n) noexcept
{
    downBody<PairF8> (b, h, h2, out, n);
}

const bool fused = simd::hasFusedAvx2();
const bool avx512F = fused && __builtin_cpu_supports ("avx512f");
const PassesD passesD = fused ? PassesD { upAvx2, downAvx2 } : PassesD { PassesD::upWith<Pair>, PassesD::downWith<Pair> };
const PassesF passesF = avx512F ? PassesF { upAvx512, downAvx512 }
                        : fused ? PassesF { upAvx2, downAvx2 }
                                 : PassesF { PassesF::upWith<PairF2>, PassesF::downWith<PairF2> };
#else
const PassesD passesD { PassesD::upWith<Pair>, PassesD::downWith<Pair> };
const PassesF passesF { PassesF::upWith<PairF2>, PassesF::downWith<PairF2> };
#endif

template <typename S>
const Passes<S>& passesOf();
template <>
const PassesD& passesOf<Pair>() { return passesD; }
template <>
const PassesF& passesOf<PairF>() { return passesF; }

/** The half-band tables rounded to float, made while the library loads. */
struct TapsF
{
    float outer[pairbody::D], inner[pairbody::D2];

    TapsF()
    {
        std::copy_n (hbCoeffs().data(), pairbody::D, outer);
        std::copy_n (hb2Coeffs().data(), pairbody::D2, inner);
    }
};
const TapsF tapsF;

/** The outer and the inner stage's taps for samples of type S: the shared tables for doubles,
    those rounded to float for floats. */
template <typename S>
std::pair<const typename OversamplerPairOf<S>::Tap*, const typename OversamplerPairOf<S>::Tap*> tapsOf()
{
    if constexpr (std::is_same_v<S, PairF>)
        return { tapsF.outer, tapsF.inner };
    else
        return { hbCoeffs().data(), hb2Coeffs().data() };
}

} // namespace

template <typename S>
OversamplerPairOf<S>::OversamplerPairOf()
    : H (tapsOf<S>().first), H2 (tapsOf<S>().second)
{
    reset();
}

template <typename S>
void OversamplerPairOf<S>::reset()
{
    std::memset (&b, 0, sizeof b);
    blockSize = 0;
}

template <typename S>
Pair* OversamplerPairOf<S>::up (const Pair* in, int count) noexcept
{
    const int n = blockSize = std::clamp (count, 0, maxBlock);
    for (int i = 0; i < n; ++i)
        b.x[xHistory + i] = pairbody::sampleAs<S> (in[i]);
    passesOf<S>().up (b, H, H2, n);
    keepHistory (b.x, xHistory + n, xHistory);
    keepHistory (b.u, uHistory + 2 * n, uHistory);
    return b.v;
}

template <typename S>
void OversamplerPairOf<S>::down (Pair* out) noexcept
{
    const int n = blockSize;
    passesOf<S>().down (b, H, H2, out, n);
    keepHistory (b.e, eHistory + 2 * n, eHistory);
    keepHistory (b.o, oHistory + 2 * n, oHistory);
    keepHistory (b.we, weHistory + n, weHistory);
    keepHistory (b.wo, woHistory + n, woHistory);
}

template class OversamplerPairOf<Pair>;
template class OversamplerPairOf<PairF>;

} // namespace ov
