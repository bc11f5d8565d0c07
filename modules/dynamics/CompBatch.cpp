#include "CompBatch.h"

#include <cstring>

// Four-wide values live only inside these functions (see CompLanes.h).
#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(__x86_64__)
// One build for any x86-64 and one for processors with AVX2, picked when the library loads. Without
// FMA both do the same operations in the same order, so they give the same bits.
#define COMP_BATCH_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define COMP_BATCH_CLONES
#endif

namespace comp
{

namespace
{
template <typename V>
inline __attribute__ ((always_inline)) V load (const double* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V>
inline __attribute__ ((always_inline)) void store (double* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

} // namespace

COMP_BATCH_CLONES
void gainTargets (const double* in, double* gt, int count, const TargetCurve& curve) noexcept
{
    int j = 0;
    for (; j + 4 <= count; j += 4)
        store (gt + j, targetOf (load<Quad> (in + j), curve));
    for (; j + 2 <= count; j += 2)
        store (gt + j, targetOf (load<Lanes> (in + j), curve));
    if (j < count)
        gt[j] = targetOf (Lanes { in[j], in[j] }, curve)[0];
}

COMP_BATCH_CLONES
void exponentials (const double* in, double* out, int count) noexcept
{
    int j = 0;
    for (; j + 4 <= count; j += 4)
        store (out + j, expOf (load<Quad> (in + j)));
    for (; j + 2 <= count; j += 2)
        store (out + j, expOf (load<Lanes> (in + j)));
    if (j < count)
        out[j] = expOf (Lanes { in[j], in[j] })[0];
}

} // namespace comp
