/*
 * Runs a resonant filter sample by sample as one or two state-variable sections, a four-stage
 * ladder, or a blend of both. circuitTargets() turns settings into an array of values,
 * prepareDrive() derives constants from the current ones, and stage() sends each sample through
 * the oversampler into core(). Successive core() calls take turns on eight memory copies but share
 * the previous input xp. prepareDrive() leaves d.on unset, and core() reads it, so it must be set
 * before stage() runs.
 */
#include "AfilterCircuit.h"

#include <cmath>

namespace afilter
{

namespace
{
constexpr double T3 = 0.5 + (4.0 / 3.0) * 1.3862943611198906; // bendAD's inner part at t = 3

/** Ladder output weights of (y0, y1, y2, y3, y4, plain input) per slope and type. */
constexpr double ladderMix[2][5][6] = {
    { { 0, 0, 1, 0, 0, 0 }, { 1, -2, 1, 0, 0, 0 }, { 0, 2, -2, 0, 0, 0 }, { 1, -2, 2, 0, 0, 0 }, { 0.5, 0, 0, 0, 0, 0.5 } },
    { { 0, 0, 0, 0, 1, 0 }, { 1, -4, 6, -4, 1, 0 }, { 0, 0, 4, -8, 4, 0 }, { 1, -4, 8, -8, 4, 0 }, { 1, 0, 0, 0, 0, 0 } },
};

inline double hardF (double v) noexcept
{
    const double v2 = v * v;
    return v / std::sqrt (std::sqrt (1.0 + v2 * v2));
}

/** A quick tanh with its ceiling at 1 / LADDER_C. */
inline double bend (double v) noexcept
{
    const double t = LADDER_C * v;
    if (t < -3.0)
        return -1.0 / LADDER_C;
    if (t > 3.0)
        return 1.0 / LADDER_C;
    const double t2 = t * t;
    return v * (27.0 + t2) / (27.0 + 9.0 * t2);
}

// Integral of bend, even in v, hence the abs. One LADDER_C in the divisor comes from bend's
// ceiling, the other from integrating over v instead of t. Past t = 3 bend is flat, so the
// integral goes on as a straight line from T3 without a jump.
inline double bendAD (double v) noexcept
{
    const double t = std::abs (LADDER_C * v);
    if (t > 3.0)
        return (t + T3 - 3.0) / (LADDER_C * LADDER_C);
    const double t2 = t * t;
    return (t2 / 18.0 + (4.0 / 3.0) * std::log1p (t2 / 3.0)) / (LADDER_C * LADDER_C);
}

/** The mean of bend along the line from a to b. */
inline double bendMean (double a, double b) noexcept
{
    // For nearly equal ends the difference quotient would lose its digits to cancellation, so the
    // midpoint stands in.
    const double d = b - a;
    return std::abs (d) > 1e-5 ? (bendAD (b) - bendAD (a)) / d : bend (0.5 * (a + b));
}
} // namespace

double qOf (double res) noexcept
{
    return Q_MIN * std::pow (Q_MAX / Q_MIN, res / 100.0);
}

double dampOf (double res, int slope) noexcept
{
    const double q = qOf (res);
    // Two sections in series multiply their Q, so each gets the root: at RESONANCE 100 the damping
    // is 1 / 40 = 0.025 for one section and about 0.158 for each of two.
    return slope == 1 ? 1.0 / std::sqrt (q) : 1.0 / q;
}

double ladderK (double res) noexcept
{
    const double r = 1.0 - res / 100.0;
    // Rises fast, then flattens: RESONANCE 50 already gives 3.9 * 0.75 = 2.925.
    return K_MAX * (1.0 - r * r);
}

double ladderMakeup (double res, int type) noexcept
{
    // The ladder's low-pass gain at DC falls to 1 / (1 + K); exponent 0.5 gives back half of that
    // loss in decibels.
    const double e = type == 0 ? 0.5 : (type <= 2 ? 0.0 : 0.25);
    return std::pow (1.0 + ladderK (res), e);
}

void circuitTargets (double* t, double res, double drive, int circuit, int type, int slope) noexcept
{
    const double k = dampOf (res, slope);
    static constexpr double high[5] = { 0, 1, 0, 1, 1 }, low[5] = { 1, 0, 0, 1, 1 };
    t[K_] = k;
    t[MH] = high[type];
    // Type 2 weights the band by its damping, for unity gain at the centre. In type 4 svf()'s mix
    // reduces to x + (MB - k) * b, which is the plain input at RESONANCE 0 and a growing peak
    // above it.
    t[MB] = type == 2 ? k : (type == 4 ? dampOf (0.0, slope) : 0.0);
    t[ML] = low[type];
    t[W24] = slope == 1 ? 1.0 : 0.0;
    t[KIN] = 4.0 * drive / 100.0;
    if (circuit != 1)
        t[BT] = circuit == 2 ? 1.0 : 0.0;
    t[LK] = ladderK (res);
    // Relies on M0 to M4 and MX being six consecutive slots.
    for (int i = 0; i < 6; ++i)
        t[M0 + i] = ladderMix[slope][type][i];
    const double d = drive / 100.0;
    t[LGI] = 1.0 + 16.0 * d * d;
    // The root takes back part of the input gain: DRIVE 50 gives LGI = 5 and divides the output by
    // about 2.24.
    t[LGO] = ladderMakeup (res, type) / std::sqrt (1.0 + 16.0 * d * d);
    t[XF] = circuit == 1 ? 1.0 : 0.0;
}

const ov::AntiderivativeTable& hardCurve()
{
    static const ov::AntiderivativeTable table (hardF, -32.0, 32.0, 32768);
    return table;
}

void Circuit::reset() noexcept
{
    up8.reset();
    // This zeroes the damping words too; svf()'s first estimate then uses damping 0, and its
    // divisor stays at least 1.
    for (auto& m : mem)
        m = 0.0;
    copy = 0;
    xp = 0.0;
}

void Circuit::prepareDrive (Drive& d, double g, const double* v) noexcept
{
    d.v = v;
    d.g = g;
    d.h = 1.0 / (1.0 + g * (g + v[K_]));
    d.G = g / (1.0 + g);
    const double G2 = d.G * d.G;
    // Solves the ladder's feedback within the sample: four stages pass G^4 of their input at once,
    // so the loop divides by 1 + K * G^4.
    d.a = 1.0 / (1.0 + v[LK] * G2 * G2);
    const double k = v[KIN], k2 = k * k;
    d.soft = std::sqrt (1.0 + k2);
    // Scales the hard curve so that a steady input of 1 comes out as 1. The test keeps a vanishing
    // KIN out of the divisor.
    d.hard = k >= 1e-9 ? std::sqrt (std::sqrt (1.0 + k2 * k2)) / k : 1.0;
}

double Circuit::stage (double u, const Drive& d) noexcept
{
    return up8.step (u, [this, &d] (double w) { return core (w, d); });
}

inline double Circuit::shape (double x, double xp0, const Drive& d) const noexcept
{
    return shapeAt (x, xp0, d.v, d.soft, d.hard, *table);
}

inline double Circuit::svf (double* s, double x, const Drive& d) noexcept
{
    const double* v = d.v;
    const double g = d.g;
    const double e = x - s[1];
    double keff = v[K_];
    double b;
    if (d.on->nonlinear)
    {
        // The damping depends on the band level it helps to set, so the band is first estimated
        // with the last damping in s[2], then solved again with the new one.
        keff = dampingAt ((s[0] + g * e) / (1.0 + g * (g + s[2])), v);
        s[2] = keff;
        b = (s[0] + g * e) / (1.0 + g * (g + keff));
    }
    else
        b = (s[0] + g * e) * d.h;
    const double l = s[1] + g * b;
    // Trapezoidal integrator update. From rest with g = 1, damping 1 and x = 1, b and l are both
    // 1/3 and both states become 2/3.
    s[0] = 2.0 * b - s[0];
    s[1] = 2.0 * l - s[1];
    return v[MH] * (x - keff * b - l) + v[MB] * b + v[ML] * l;
}

double ladderLane (double* s, double x, double xp0, double G, double a, const double* v) noexcept
{
    const double K = v[LK];
    const double xin = x * v[LGI], xinp = xp0 * v[LGI];
    // The part of the last stage's output already fixed by the stored states, times the loop gain.
    // It must be read before the stage loop overwrites s.
    const double fb = a * K * ((((s[0] * G + s[1]) * G + s[2]) * G + s[3]) * (1.0 - G));
    const double y0 = bendMean (a * xinp - fb, a * xin - fb);

    double y[4];
    double in = y0;
    for (int i = 0; i < 4; ++i)
    {
        const double u = (in - s[i]) * G;
        y[i] = u + s[i];
        s[i] = y[i] + u;
        in = bend (y[i]);
    }
    double out = v[M0] * y0 + v[M1] * y[0] + v[M2] * y[1] + v[M3] * y[2] + v[M4] * y[3];
    if (v[MX] != 0.0)
        out += v[MX] * bendMean (xinp, xin);
    return out * v[LGO];
}

double hardMean (const ov::AntiderivativeTable& table, double u, double up) noexcept
{
    const double du = u - up;
    return std::abs (du) > 1e-4 ? (table.at (u) - table.at (up)) / du : hardF (0.5 * (u + up));
}

inline double Circuit::ladder (double* s, double x, double xp0, const Drive& d) noexcept
{
    return ladderLane (s, x, xp0, d.G, d.a, d.v);
}

inline double Circuit::core (double x, const Drive& d) noexcept
{
    // With eight copies in turn, each one sees every eighth input and so runs at the base rate.
    // The mask wraps the counter because OSR is a power of two.
    double* s = mem + copy * copyWords;
    copy = (copy + 1) & (OSR - 1);
    const double prev = xp;
    xp = x;

    const Flags& f = *d.on;
    const double* v = d.v;
    double y = 0.0;
    if (f.svf)
    {
        y = svf (s, shape (x, prev, d), d);
        // A crossfade: W24 at 0 keeps the first section, at 1 the second. XF does the same for the
        // ladder below.
        if (f.second)
            y += v[W24] * (svf (s + 3, y, d) - y);
    }
    if (f.ladder)
        y += v[XF] * (ladder (s + 6, x, prev, d) - y);
    return y;
}

void Circuit::clearIdle (const Flags& f, double k) noexcept
{
    for (int c = 0; c < OSR; ++c)
    {
        double* s = mem + c * copyWords;
        if (! f.svf)
            s[0] = s[1] = s[2] = s[3] = s[4] = s[5] = 0.0;
        else if (! f.second)
        {
            s[3] = s[4] = 0.0;
            s[5] = k;
        }
        // Comes after the zeroing above so that linear sections end up holding k, not 0, as the
        // starting damping for a later nonlinear chunk.
        if (! f.nonlinear)
            s[2] = s[5] = k;
        if (! f.ladder)
            s[6] = s[7] = s[8] = s[9] = 0.0;
    }
}

void Circuit::repair (double k) noexcept
{
    for (int c = 0; c < OSR; ++c)
    {
        double* s = mem + c * copyWords;
        for (int i = 0; i < copyWords; ++i)
        {
            const bool damping = i == 2 || i == 5;
            // Written as a negated range test so that NaN, which fails both comparisons, is reset
            // as well.
            if (! (s[i] > -1e6 && s[i] < 1e6))
                s[i] = damping ? k : 0.0;
            else if (! damping && std::abs (s[i]) < 1e-20)
                s[i] = 0.0;
        }
    }
    if (! std::isfinite (xp))
        xp = 0.0;
}

} // namespace afilter
