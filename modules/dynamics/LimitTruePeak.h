#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace limit
{

/** Stage lengths of the true-peak interpolator (1x->2x, 2x->4x, 4x->8x) and their Kaiser beta. */
constexpr int TP1 = 255, TP2 = 15, TP3 = 11;
constexpr double TPB = 6.0;
/** How late the eight interpolated points are, samples. */
constexpr int TPD = 65;
/** The top-band filter: length, delay, band edges before the shift, Kaiser beta, weight. */
constexpr int TOPN = 65, TOPD = 32;
constexpr double TOPE = 0.0142, TOPS = 0.07, TOPB = 5.65, TOPK = 1.5;

/** Modified Bessel function of the first kind, order 0 (power series, 40 terms). */
double besselI0 (double x) noexcept;

/** (N + 1) / 2 taps of a Kaiser-windowed half-band interpolator for N = 4m + 3, summing to 1:
    applied to the newest samples (tap k to the sample k back) they give the point half way
    between the samples (N + 1) / 4 and (N + 1) / 4 - 1 back. */
void halfTaps (int N, double beta, double* out);

/** The 65 taps of the top-band filter: a low-pass moved up to half the sample rate. */
void topTaps (double* out);

/** The measure's constant tables, shared by every limiter. */
struct TpTables
{
    double H1[(TP1 + 1) / 2];
    double H2[(TP2 + 1) / 2];
    double H3[(TP3 + 1) / 2];
    double TOPH[TOPN];
    /** The half-band taps rounded to single precision, for the single-precision measure. */
    float H1f[(TP1 + 1) / 2];
    float H2f[(TP2 + 1) / 2];
    float H3f[(TP3 + 1) / 2];
    float TOPHf[TOPN];
};

/** The tables, built on the first call (thread-safe), kept in static storage. */
const TpTables& tpTables();

/** True peak of one channel: eight interpolated points per sample, each local top refined by a
    parabola through three neighbouring points. Reads high rather than low.

    The three half-band stages run polyphase on whole blocks: every stage keeps its streams
    apart by phase (the filtered one and the one that is a plain delayed copy), so only the
    nonzero taps are ever multiplied, each product runs across consecutive samples of a
    contiguous history, and mirrored taps share one multiply. T is the precision the
    interpolation runs in (samples in and readings out are doubles either way). */
template <typename T>
class PeakOf
{
public:
    /** The longest block one pass takes; longer ones are cut into such pieces. */
    static constexpr int maxBlock = 128;
    /** Values of T in one vector group, and the slack behind each history so a pass may
        work in whole groups of four vectors. */
    static constexpr int lanes = 32 / (int) sizeof (T);
    static constexpr int slack = 4 * lanes;
    /** How far back each stage reaches: 127 samples at 1x, 4 at 2x, 2 at 4x. */
    static constexpr int back1 = 127, back2 = 4, back4 = 2;
    /** Samples the histories take before they are moved back to their start. */
    static constexpr int span = 4 * maxBlock;

    PeakOf();

    void clear() noexcept;

    /** One sample in; out, the tallest point of the wave between the samples 66 and 65 back
        (the stretch ends on the sample 65 back). */
    double run (double x) noexcept;

    /** n samples in; out[i] is what run would return for x[i]. */
    void run (const double* x, int n, double* out) noexcept;
    void run (const float* x, int n, double* out) noexcept;

    /** n samples in; the largest reading among them (0 for n = 0). */
    double runMax (const double* x, int n) noexcept;
    double runMax (const float* x, int n) noexcept;

    /** Everything a later sample reaches back for is zero: fed zeros it reads 0 and its state
        stays silence, wherever its histories stand. */
    bool atRest() const noexcept;

    /** The magnitudes of the last two eighth-sample points. */
    T pa = 0, pb = 0;

    /** Samples taken since the histories were last moved back; each stage's block starts
        that far behind its reach. */
    int at = 0;
    // Histories, oldest first: x1 at 1x, e0 and e1 the two phases at 2x, q0..q3 the four at 4x.
    alignas (64) T x1[back1 + span + slack];
    alignas (64) T e0[back2 + span + slack], e1[back2 + span + slack];
    alignas (64) T q0[back4 + span + slack], q1[back4 + span + slack], q2[back4 + span + slack],
                   q3[back4 + span + slack];

private:
    template <typename In> void pass (const In* x, int n, double* out) noexcept;
    template <typename In> void runBlocks (const In* x, int n, double* out) noexcept;
    template <typename In> double maxOfBlocks (const In* x, int n) noexcept;

    const TpTables* tables;
};

/** The measure in double precision, and in single precision. The limiter runs the single one
    on both sides: on its input the readings carry a margin (room, the top-band height) far above
    the rounding, and the output meter shows a level. The double one is the same code to the
    last bit of a double, which the tests hold against the interpolation written out plainly. */
using Peak = PeakOf<double>;
using PeakF = PeakOf<float>;

/** The top band of the newest samples, which the measure cannot see: for i = 0..n-1, with
    X(k) = x[i - k] the sample k back of x[i] (x[-64] must be readable, and x up to
    PeakF::slack samples past the end), h[i] = TOPH[32] * X(32) + sum over j < 32 of
    TOPH[j] * (X(j) + X(64 - j)), and rest[i] = X(32) - h[i], the sample 32 back with its top
    band taken out. In single precision, for the single-precision measure. */
void topBand (const float* x, int n, float* h, float* rest) noexcept;

} // namespace limit
