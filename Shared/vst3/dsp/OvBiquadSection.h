#pragma once

#include "OvBiquadCoeffs.h"

namespace ov
{

namespace detail
{
/** V itself, in a place where it is not deduced: the states decide V and the input converts to it. */
template <typename V>
struct SameAs
{
    using type = V;
};
} // namespace detail

/** One transposed direct form II section: y = b0 x + z0, then z0 = b1 x - a1 y + z1 and
    z1 = b2 x - a2 y. V is a double or a vector of them (one lane a channel or a line); the
    coefficients C are doubles or vectors of the same shape. */
template <typename C, typename V>
inline __attribute__ ((always_inline)) V section (C b0, C b1, C b2, C a1, C a2, V& z0, V& z1, typename detail::SameAs<V>::type x) noexcept
{
    const V y = b0 * x + z0;
    z0 = b1 * x - a1 * y + z1;
    z1 = b2 * x - a2 * y;
    return y;
}

/** section() with the coefficients of c. */
template <typename V>
inline __attribute__ ((always_inline)) V section (const BiquadCoeffs& c, V& z0, V& z1, typename detail::SameAs<V>::type x) noexcept
{
    return section (c.b0, c.b1, c.b2, c.a1, c.a2, z0, z1, x);
}

/** section() with the coefficients of c and the two states side by side in z. */
template <typename V>
inline __attribute__ ((always_inline)) V section (const BiquadCoeffs& c, V* z, typename detail::SameAs<V>::type x) noexcept
{
    return section (c.b0, c.b1, c.b2, c.a1, c.a2, z[0], z[1], x);
}

/** section() with the coefficients laid out b0, b1, b2, a1, a2 from c. */
template <typename C, typename V>
inline __attribute__ ((always_inline)) V section (const C* c, V& z0, V& z1, typename detail::SameAs<V>::type x) noexcept
{
    return section (c[0], c[1], c[2], c[3], c[4], z0, z1, x);
}

} // namespace ov
