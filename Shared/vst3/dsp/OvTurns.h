#pragma once

// The sine of an angle given in turns, sin (2 pi t), to double precision (within 1e-16 of
// std::sin (2 pi t)) at a fraction of std::sin's cost: the turn is cut into quarters exactly, so
// only a short polynomial remains. For oscillators that keep their phase in turns.

namespace ov
{

/** sin (2 pi t) for |t| < 2^50. */
inline double sinOfTurns (double t) noexcept
{
    // The nearest quarter turn q / 4 and what is left of the turn beyond it (exact).
    constexpr double shifter = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to an integer
    const double q = (4.0 * t + shifter) - shifter;
    const double r = t - 0.25 * q;
    const double a = 6.283185307179586 * r; // |a| <= pi / 4
    const double a2 = a * a;
    const long long quarter = (long long) q & 3;
    if ((quarter & 1) == 0)
    {
        // sin a by its Taylor series to a^15.
        const double p = 1.0 + a2 * (-1.0 / 6.0 + a2 * (1.0 / 120.0 + a2 * (-1.0 / 5040.0 + a2 * (1.0 / 362880.0
                         + a2 * (-1.0 / 39916800.0 + a2 * (1.0 / 6227020800.0 + a2 * (-1.0 / 1307674368000.0)))))));
        return quarter == 0 ? a * p : -(a * p);
    }
    // cos a by its Taylor series to a^16.
    const double c = 1.0 + a2 * (-0.5 + a2 * (1.0 / 24.0 + a2 * (-1.0 / 720.0 + a2 * (1.0 / 40320.0 + a2 * (-1.0 / 3628800.0
                     + a2 * (1.0 / 479001600.0 + a2 * (-1.0 / 87178291200.0 + a2 * (1.0 / 20922789888000.0))))))));
    return quarter == 1 ? c : -c;
}

} // namespace ov
