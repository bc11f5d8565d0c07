#pragma once

#include "AfilterDamping.h"
#include "AfilterGlide.h"
#include "dsp/OvAntiderivativeTable.h"
#include "dsp/OvOversampler.h"
#include "dsp/OvOversamplerMore.h"
#include "dsp/OvOversamplerPair.h"

namespace afilter
{

/** Section Q at RESONANCE 0 and 100, ladder feedback at 100, where a ladder stage starts to bend
    (Bite's damping: AfilterDamping.h), and the filter's rate factor. */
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
