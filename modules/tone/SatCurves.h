#pragma once

#include "SatCurveTable.h"
#include "dsp/OvAntiderivativeTable.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace sat
{

/** The five flavours, in the order of the model choice. */
enum Model : int
{
    modelTape = 0,
    modelTube = 1,
    modelIron = 2,
    modelDiode = 3,
    modelFold = 4
};

constexpr int modelCount = 5;

/** Per flavour, the drive (dB) above which one and two more doublings beyond 4x are needed. */
constexpr double STEPS[modelCount][2] = {
    { 14.0, 22.0 }, // Tape
    { 16.0, 28.0 }, // Tube
    { 1e9, 1e9 },   // Iron never goes beyond 4x
    { 14.0, 26.0 }, // Diode
    { 22.0, 30.0 }, // Fold
};

/** The delay in base samples a voice adds beyond the 4x oversampler, by depth (doublings beyond
    4x): the antialiasing correction is 4 samples of the rate it runs at, and every extra doubling
    costs 12 samples of the rate it is fed. */
constexpr double OWN[3] = { 1.0, 3.5, 4.75 };

/** The diode curve's integral over -64..64 in 16384 cells; made on first use. */
const ov::AntiderivativeTable& diodeTable();

/** ln(1 + e^(-2a)) for 0 <= a < 20, the part of ln cosh that would take two transcendental
    calls (beyond 20 it is below half a unit in the last place of a); made on first use. */
const CurveTable& tapeTable();

// The bare curves (slope 1 at the centre) and their antiderivatives. They run once per
// oversampled sample, so they live here to be inlined into the voice's stage.

[[gnu::always_inline]] inline double tapeCurve (double v) { return std::tanh (v); }

/** ln cosh v as |v| + ln(1 + e^(-2|v|)) - ln 2: safe for large v, the middle term from its table. */
[[gnu::always_inline]] inline double tapeIntegral (double v)
{
    static const CurveTable& table = tapeTable();
    const double a = std::abs (v);
    return (a < table.top ? a + table.at (a) : a) - 0.6931471805599453;
}

[[gnu::always_inline]] inline double tubeCurve (double v)
{
    return v >= 0.0 ? 1.0 - std::exp (-v) : -(1.0 - std::exp (0.6 * v)) / 0.6;
}

[[gnu::always_inline]] inline double tubeIntegral (double v)
{
    if (v >= 0.0)
        return v + std::exp (-v);
    return (std::exp (0.6 * v) / 0.6 - v) / 0.6 + 1.0 - 2.7777777777777777;
}

[[gnu::always_inline]] inline double ironCurve (double v) { return v / std::sqrt (1.0 + v * v); }

[[gnu::always_inline]] inline double diodeCurve (double v)
{
    const double v2 = v * v;
    return v / std::sqrt (std::sqrt (1.0 + v2 * v2));
}

/** The diode table's antiderivative through 0: its cubic read-out written out here, term for
    term, so that it inlines into the stage. */
[[gnu::always_inline]] inline double diodeIntegral (double x)
{
    static const ov::AntiderivativeTable& t = diodeTable();
    const double* F = t.F.data();
    const double* f = t.f.data();
    const int cells = t.cells;
    double r;
    if (x <= t.lo)
        r = F[0] + f[0] * (x - t.lo);
    else if (x >= t.hi)
        r = F[cells] + f[cells] * (x - t.hi);
    else
    {
        const double u = (x - t.lo) * 128.0; // / h, exactly: h is 1/128
        const int i = (int) u < cells - 1 ? (int) u : cells - 1;
        const double s = u - i;
        const double s2 = s * s, s3 = s2 * s;
        r = (2.0 * s3 - 3.0 * s2 + 1.0) * F[i] + (s3 - 2.0 * s2 + s) * t.h * f[i] + (-2.0 * s3 + 3.0 * s2) * F[i + 1]
          + (s3 - s2) * t.h * f[i + 1];
    }
    return r - t.F0;
}

/** sin(πv/2) (sine) or cos(πv/2): v is split exactly into the nearest whole number q and a
    remainder of at most a half, so a large drive loses nothing to rounding πv/2, and a short series
    does the rest; q picks the quadrant. */
template <bool sine>
[[gnu::always_inline]] inline double quarterTurn (double v)
{
    if (! (std::abs (v) < 1e15))
        return sine ? std::sin (0.5 * 3.14159265358979323846 * v) : std::cos (0.5 * 3.14159265358979323846 * v);
    constexpr double shifter = 6755399441055744.0; // 1.5 × 2^52: adding it rounds to a whole number
    const double qd = v + shifter;
    int64_t qb;
    std::memcpy (&qb, &qd, sizeof qb);
    const int q = ((int) (qb - (int64_t) 0x4338000000000000LL) + (sine ? 3 : 0)) & 3; // sin x = cos (x - π/2)
    const double x = (v - (qd - shifter)) * 1.5707963267948966;
    // Both series, summed in pairs (Estrin's scheme) so their terms do not wait on one another;
    // the quadrant then picks one without a branch.
    const double y = x * x, y2 = y * y, y4 = y2 * y2;
    const double sp = (1.0 + -1.0 / 6.0 * y) + (1.0 / 120.0 + -1.0 / 5040.0 * y) * y2
                    + ((1.0 / 362880.0 + -1.0 / 39916800.0 * y) + (1.0 / 6227020800.0 + -1.0 / 1307674368000.0 * y) * y2) * y4;
    const double cp = (1.0 + -0.5 * y) + (1.0 / 24.0 + -1.0 / 720.0 * y) * y2
                    + ((1.0 / 40320.0 + -1.0 / 3628800.0 * y) + (1.0 / 479001600.0 + -1.0 / 87178291200.0 * y) * y2) * y4
                    + 1.0 / 20922789888000.0 * (y4 * y4);
    const double sx = x * sp;
    const double odd = (q & 1) != 0 ? sx : cp;
    return (q == 1 || q == 2) ? -odd : odd;
}

[[gnu::always_inline]] inline double foldCurve (double v) { return quarterTurn<true> (v) * (2.0 / 3.14159265358979323846); }

[[gnu::always_inline]] inline double foldIntegral (double v)
{
    return -quarterTurn<false> (v) * (4.0 / (3.14159265358979323846 * 3.14159265358979323846));
}

/** The curve of a flavour at v. */
double curve (int model, double v);

/** The curve's slope at v, by a central difference. */
double slope (int model, double v);

} // namespace sat
