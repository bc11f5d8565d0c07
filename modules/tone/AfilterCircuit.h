#pragma once

#include "AfilterGlide.h"
#include "dsp/OvAdaaPair.h"
#include "dsp/OvAntiderivativeTable.h"
#include "dsp/OvOversampler.h"
#include "dsp/OvOversamplerMore.h"
#include "dsp/OvOversamplerPair.h"

#include <cmath>
#include <type_traits>

namespace afilter
{

/** Section Q at RESONANCE 0 and 100, ladder feedback at 100, where a ladder stage starts to bend
    (Bite's damping below), and the filter's rate factor. */
constexpr double Q_MIN = 0.7071067811865476;
constexpr double Q_MAX = 40.0;
constexpr double K_MAX = 3.9;
constexpr double LADDER_C = 0.6;
constexpr int OSR = 8;

/** The delay of the eight-times path in base-rate samples. */
constexpr int circuitLatency = ov::OversamplerPair::latency + ov::OversamplerMore::latency;

double qOf (double res) noexcept;
/** The damping of one section; the 24 dB slope shares the Q between two. */
double dampOf (double res, int slope) noexcept;
double ladderK (double res) noexcept;
double ladderMakeup (double res, int type) noexcept;

/** Writes the circuit's targets (K_ .. XF) for these settings; BT is left as it is for the ladder,
    so a later return glides from where the state-variable circuit was. */
void circuitTargets (double* t, double res, double drive, int circuit, int type, int slope) noexcept;

/** The drive curve of Bite, v / (1 + v^4)^(1/4), integrated once for the whole process. */
const ov::AntiderivativeTable& hardCurve();

/** One ladder step of one channel: the four stage states s, input x after xp, one-pole gain G
    and loop normaliser a, the current values v. */
double ladderLane (double* s, double x, double xp, double G, double a, const double* v) noexcept;

/** Bite's drive curve averaged from up to u (through the antiderivative table, or at the
    midpoint when the two are close). */
double hardMean (const ov::AntiderivativeTable& table, double u, double up) noexcept;

/** Where Bite's damping starts to bend. */
constexpr double BITE_C = 1.5;

template <typename V>
inline __attribute__ ((always_inline)) V rootOf (V x) noexcept
{
    if constexpr (std::is_same_v<V, double>)
        return std::sqrt (x);
    else
        return ov::sqrtOf (x);
}

/** The damping a state-variable section works with at band level bp, for the current values v:
    as the band rises it moves from K_ towards 2 (no resonance), softly in Clean as DRIVE asks,
    at a hard ceiling in Bite. V is one value or a vector of them, each lane on its own. */
template <typename V>
inline __attribute__ ((always_inline)) V dampingAt (V bp, const double* v) noexcept
{
    const double bt = v[BT];
    V r {};
    if (bt < 1.0)
    {
        const V q = v[KIN] * 0.5 * bp;
        r = (1.0 - bt) / rootOf<V> (1.0 + q * q);
    }
    if (bt > 0.0)
    {
        const V q = BITE_C * bp, q2 = q * q;
        r += bt / rootOf<V> (rootOf<V> (1.0 + q2 * q2));
    }
    return 2.0 - (2.0 - v[K_]) * r;
}

/** Bite's drive curve averaged from up to u, lane by lane for a vector V. */
template <typename V>
inline __attribute__ ((always_inline)) V hardMeanOf (const ov::AntiderivativeTable& table, V u, V up) noexcept
{
    if constexpr (std::is_same_v<V, double>)
        return hardMean (table, u, up);
    else
    {
        V m;
        for (int l = 0; l < (int) (sizeof (V) / sizeof (double)); ++l)
            m[l] = hardMean (table, u[l], up[l]);
        return m;
    }
}

/** DRIVE of the state-variable circuits: the mean of the drive curve along the line from xp to
    x, Clean's soft curve (its gain soft = sqrt (1 + KIN^2)) blended by BT into Bite's hard one
    (hard = (1 + KIN^4)^(1/4) / KIN). V is one value or a vector of them. */
template <typename V>
inline __attribute__ ((always_inline)) V shapeAt (V x, V xp, const double* v, double soft, double hard,
                                                  const ov::AntiderivativeTable& table) noexcept
{
    const double k = v[KIN];
    if (k == 0.0)
        return 0.5 * (x + xp);
    const double k2 = k * k;
    const V s = soft * (x + xp) / (rootOf<V> (1.0 + k2 * xp * xp) + rootOf<V> (1.0 + k2 * x * x));
    const double bt = v[BT];
    if (bt <= 0.0 || k < 1e-9)
        return s;
    const V h = hard * hardMeanOf<V> (table, k * x, k * xp);
    return bt >= 1.0 ? h : s + bt * (h - s);
}

/** What one base sample of one channel hands its eight core calls. */
struct Drive
{
    const double* v = nullptr;  ///< the current gliding values
    const Flags* on = nullptr;
    double g = 0.0;             ///< cutoff coefficient
    double h = 1.0;             ///< 1 / (1 + g (g + K_)): a section's divisor while its damping stays put
    double G = 0.0, a = 1.0;    ///< ladder: one-pole gain and loop normaliser
    double soft = 1.0;          ///< sqrt (1 + KIN^2)
    double hard = 1.0;          ///< (1 + KIN^4)^(1/4) / KIN
};

/** One channel's filter inside the shared 4x path: one more doubling, and eight interleaved
    copies of the filter memory, each running at the base rate a further eighth of a sample on.
    The plain form: the engine runs both channels through CircuitPair, which is held to give
    this class's numbers bit for bit. */
class Circuit
{
public:
    static constexpr int copyWords = 10;

    /** Clears the memories, the inner oversampler, the copy counter and the previous input. */
    void reset() noexcept;

    /** One 4x-rate sample through the last doubling and the filter. */
    double stage (double u, const Drive& d) noexcept;

    /** Zeroes the memories of parts that are off this chunk. */
    void clearIdle (const Flags& f, double k) noexcept;

    /** Clears runaway and vanishing state after a chunk. */
    void repair (double k) noexcept;

    /** The per-sample constants of a Drive for coefficient g and the current values v. */
    static void prepareDrive (Drive& d, double g, const double* v) noexcept;

    double mem[OSR * copyWords] {};

private:
    double core (double x, const Drive& d) noexcept;
    double shape (double x, double xp, const Drive& d) const noexcept;
    static double svf (double* s, double x, const Drive& d) noexcept;
    static double ladder (double* s, double x, double xp, const Drive& d) noexcept;

    ov::OversamplerMore up8;
    const ov::AntiderivativeTable* table = &hardCurve();
    int copy = 0;
    double xp = 0.0;
};

} // namespace afilter
