// Four-wide values live only inside these functions and never cross a call (see CompLanes.h).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "CompBatch.h"
#include "dsp/OvVectorAccess.h"

#include <cstring>

namespace comp
{

namespace
{
using ov::simd::load;
using ov::simd::store;

// Each pass in one body, built twice on x86-64: two values at a time for any processor, four at a
// time (one instruction each, multiplies and adds fused) for processors with AVX2 and FMA. The
// build is picked once, while the library loads (a plain call after that: nothing to resolve on
// the audio thread).
template <typename V>
inline __attribute__ ((always_inline)) void targetsBody (const double* in, double* gt, int count, const TargetCurve& curve) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (double));
    int j = 0;
    for (; j + width <= count; j += width)
        store (gt + j, targetOf (load<V> (in + j), curve));
    for (; j + 2 <= count; j += 2)
        store (gt + j, targetOf (load<Lanes> (in + j), curve));
    if (j < count)
        gt[j] = targetOf (Lanes { in[j], in[j] }, curve)[0];
}

/** out[j] = op (in[j]) with op a lane-by-lane function object. */
template <typename V, typename Op>
inline __attribute__ ((always_inline)) void eachBody (const double* in, double* out, int count, Op op) noexcept
{
    constexpr int width = (int) (sizeof (V) / sizeof (double));
    int j = 0;
    for (; j + width <= count; j += width)
        store (out + j, op (load<V> (in + j)));
    for (; j + 2 <= count; j += 2)
        store (out + j, op (load<Lanes> (in + j)));
    if (j < count)
        out[j] = op (Lanes { in[j], in[j] })[0];
}

struct Exp2
{
    template <typename V>
    inline __attribute__ ((always_inline)) V operator() (const V& v) const noexcept { return ov::exp2Of (v); }
};

struct Log2
{
    template <typename V>
    inline __attribute__ ((always_inline)) V operator() (const V& v) const noexcept { return ov::log2Of (v); }
};

template <typename V>
inline __attribute__ ((always_inline)) void powersBody (const double* in, double* out, int count) noexcept
{
    eachBody<V> (in, out, count, Exp2 {});
}

template <typename V>
inline __attribute__ ((always_inline)) void logsBody (const double* in, double* out, int count) noexcept
{
    eachBody<V> (in, out, count, Log2 {});
}

void targetsAnywhere (const double* in, double* gt, int count, const TargetCurve& curve) noexcept
{
    targetsBody<Lanes> (in, gt, count, curve);
}

void powersAnywhere (const double* in, double* out, int count) noexcept
{
    powersBody<Lanes> (in, out, count);
}

void logsAnywhere (const double* in, double* out, int count) noexcept
{
    logsBody<Lanes> (in, out, count);
}

using TargetsPass = void (*) (const double*, double*, int, const TargetCurve&) noexcept;
using EachPass = void (*) (const double*, double*, int) noexcept;

#if defined(__x86_64__)
__attribute__ ((target ("avx2,fma"))) void targetsAvx2 (const double* in, double* gt, int count, const TargetCurve& curve) noexcept
{
    targetsBody<Quad> (in, gt, count, curve);
}

__attribute__ ((target ("avx2,fma"))) void powersAvx2 (const double* in, double* out, int count) noexcept
{
    powersBody<Quad> (in, out, count);
}

__attribute__ ((target ("avx2,fma"))) void logsAvx2 (const double* in, double* out, int count) noexcept
{
    logsBody<Quad> (in, out, count);
}

const bool avx2 = ov::simd::hasFusedAvx2();
const TargetsPass targetsPass = avx2 ? targetsAvx2 : targetsAnywhere;
const EachPass powersPass = avx2 ? powersAvx2 : powersAnywhere;
const EachPass logsPass = avx2 ? logsAvx2 : logsAnywhere;
#else
const TargetsPass targetsPass = targetsAnywhere;
const EachPass powersPass = powersAnywhere;
const EachPass logsPass = logsAnywhere;
#endif
} // namespace

void gainTargets (const double* in, double* gt, int count, const TargetCurve& curve) noexcept
{
    targetsPass (in, gt, count, curve);
}

void powersOfTwo (const double* in, double* out, int count) noexcept
{
    powersPass (in, out, count);
}

void logsOfTwo (const double* in, double* out, int count) noexcept
{
    logsPass (in, out, count);
}

} // namespace comp
