#pragma once

// Base-2 logarithm and exponential lane by lane on vectors of doubles (two, four, any number of
// lanes), for gain paths that need one of each per sample: short polynomials on the mantissa,
// no table, no branch, no division, so that a loop whose next sample waits on them stays short.
// About eight digits, far more than a gain in dB needs: log2Of is within 1.4e-8 of the exact
// value, exp2Of within 6e-9 of it relative.

#include <cstdint>
#include <cstring>

// Everything here is always inlined: four-wide values never cross a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ov
{

namespace fastlog
{
/** The unsigned 64-bit vector as wide as V. */
template <typename V>
struct BitsFor
{
    typedef uint64_t Type __attribute__ ((vector_size (sizeof (V))));
};

/** The signed 64-bit vector as wide as V. */
template <typename V>
struct SignedFor
{
    typedef int64_t Type __attribute__ ((vector_size (sizeof (V))));
};

template <typename V>
using Bits = typename BitsFor<V>::Type;

template <typename V>
inline __attribute__ ((always_inline)) Bits<V> bitsOf (const V& v) noexcept
{
    Bits<V> b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

template <typename V>
inline __attribute__ ((always_inline)) V fromBits (const Bits<V>& b) noexcept
{
    V v;
    std::memcpy (&v, &b, sizeof v);
    return v;
}
} // namespace fastlog

/** log2 x for positive normal x, within 1.4e-8 of the exact value (log2 1 = 0 exactly); infinity
    stays infinity and a NaN a NaN. Zero, negative and denormal inputs are outside its domain. */
template <typename V>
inline __attribute__ ((always_inline)) V log2Of (const V& x) noexcept
{
    using namespace fastlog;
    // x = 2^k m with m in [sqrt 1/2, sqrt 2), in integer steps only: offset by the bits of
    // sqrt 1/2 (and by 2^62, to stay positive), the exponent field holds k + 1024.
    const Bits<V> b = bitsOf (x);
    const Bits<V> k1024 = (b + 0x00195F619980C433ULL) >> 52;
    const V m = fromBits<V> (b - ((k1024 - 1024) << 52));
    // k as a double: put k + 1024 under the mantissa of 2^52 and take 2^52 + 1024 away.
    const V e = fromBits<V> (k1024 | bitsOf (V {} + 4503599627370496.0)) - (4503599627370496.0 + 1024.0);

    // log2 (1 + y) = y P(y), P of degree 8 fitted over [sqrt 1/2 - 1, sqrt 2 - 1], in Estrin's
    // order so that the powers of y run beside the sums: P = A + y^4 (B + y^4 p8).
    const V y = m - 1.0;
    const V y2 = y * y, y4 = y2 * y2;
    const V p01 = 1.4426950037647239 + y * -0.7213473333598952;
    const V p23 = 0.48091060994574591 + y * -0.36070482809670784;
    const V p45 = 0.28791832445922766 + y * -0.2389203398120372;
    const V p67 = 0.21566985909118841 + y * -0.20742103512058052;
    const V p = (p01 + y2 * p23) + y4 * ((p45 + y2 * p67) + y4 * 0.12614846599404692);

    // Infinity and NaN are their own logs; the test waits on nothing but x.
    return x < __builtin_inf() ? e + y * p : x;
}

/** 2^x within 6e-9 of the exact value relative (2^0 = 1 exactly) for |x| <= 1020; infinity above,
    0 below, and a NaN stays a NaN. */
template <typename V>
inline __attribute__ ((always_inline)) V exp2Of (const V& x) noexcept
{
    using namespace fastlog;
    // Outside +-1020 the steps below give nothing useful; the result is replaced at the end.
    const V lo = V {} - 1020.0, hi = V {} + 1020.0;
    const V shifter = V {} + 6755399441055744.0; // 1.5 x 2^52: adding it rounds to an integer
    const V big = x + shifter;
    const V f = x - (big - shifter); // in [-1/2, 1/2], exact

    // 2^f = 1 + f Q(f), Q of degree 5 fitted over [-1/2, 1/2], as a polynomial of degree 6 in
    // Estrin's order.
    const V f2 = f * f, f4 = f2 * f2;
    const V p01 = 1.0 + f * 0.69314718802934272;
    const V p23 = 0.24022650922342667 + f * 0.055503571042528017;
    const V p46 = (0.0096180566699066543 + f * 0.0013390867351363055) + f2 * 0.00015461447458051225;
    const V p = (p01 + f2 * p23) + f4 * p46;

    // Times 2^n: n sits in the low bits of big.
    // What replaces a result out of range depends on x alone, so it is ready beside the
    // polynomial and one choice remains after it.
    const V outside = x > hi ? V {} + __builtin_inf() : (x < lo ? V {} : x);
    const V r = fromBits<V> (bitsOf (p) + ((bitsOf (big) - bitsOf (shifter)) << 52));
    return x >= lo && x <= hi ? r : outside;
}

/** 2^x for |x| < 1000, coarsely: straight between the powers of two (exact at whole x, at most
    6.2% high between them). Four steps, no multiply: for a small term that must be ready soon. */
template <typename V>
inline __attribute__ ((always_inline)) V exp2Coarse (const V& x) noexcept
{
    using namespace fastlog;
    // Adding 1.5 x 2^32 rounds x to steps of 2^-20, which then sit in the low bits; moved up
    // to the exponent's units and onto the bits of 1, they give 2^floor(x) (1 + frac(x)).
    const V shifter = V {} + 6442450944.0;
    const Bits<V> steps = bitsOf (x + shifter) - bitsOf (shifter);
    return fromBits<V> ((steps << 32) + bitsOf (V {} + 1.0));
}

} // namespace ov

#pragma GCC diagnostic pop
