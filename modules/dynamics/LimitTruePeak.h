#pragma once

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
};

/** The tables, built on the first call (thread-safe), kept in static storage. */
const TpTables& tpTables();

/** True peak of one channel: eight interpolated points per sample, each local top refined by a
    parabola through three neighbouring points. Reads high rather than low.

    The three half-band stages run polyphase on whole blocks: every stage keeps its streams
    apart by phase (the filtered one and the one that is a plain delayed copy), so only the
    nonzero taps are ever multiplied, each product runs across consecutive samples of a
    contiguous history, and mirrored taps share one multiply. */
class Peak
{
public:
    /** The longest block one pass takes; longer ones are cut into such pieces. */
    static constexpr int maxBlock = 128;

    Peak();

    void clear() noexcept;

    /** One sample in; out, the tallest point of the wave between the samples 66 and 65 back
        (the stretch ends on the sample 65 back). */
    double run (double x) noexcept;

    /** n samples in; out[i] is what run would return for x[i]. out may be x. */
    void run (const double* x, int n, double* out) noexcept;

    /** n samples in; the largest reading among them (0 for n = 0). */
    double runMax (const double* x, int n) noexcept;

    /** The magnitudes of the last two eighth-sample points. */
    double pa = 0.0, pb = 0.0;

    /** Slack behind each history, so a pass may work in whole vector groups. */
    static constexpr int slack = 16;
    /** How far back each stage reaches: 127 samples at 1x, 4 at 2x, 2 at 4x. */
    static constexpr int back1 = 127, back2 = 4, back4 = 2;

    // Histories, oldest first; the current block is written behind the reach of each stage.
    alignas (64) double x1[back1 + maxBlock + slack];
    alignas (64) double e0[back2 + maxBlock + slack], e1[back2 + maxBlock + slack];
    alignas (64) double q0[back4 + maxBlock + slack], q1[back4 + maxBlock + slack],
                        q2[back4 + maxBlock + slack], q3[back4 + maxBlock + slack];

private:
    void pass (const double* x, int n, double* out) noexcept;

    const TpTables* tables;
};

/** The top band of the newest samples, which the measure cannot see: for i = 0..n-1, with
    X = x[i - k] the sample k back of x[i] (x[-64] must be readable),
    h[i] = TOPH[32] * X(32) + sum over j < 32 of TOPH[j] * (X(j) + X(64 - j)), and
    rest[i] = X(32) - h[i], the sample 32 back with its top band taken out. */
void topBand (const double* x, int n, double* h, double* rest) noexcept;

/** Sliding maximum of the top band's height over the last AH samples (a monotonic queue). */
struct TopQueue
{
    std::vector<double> value;
    std::vector<int64_t> time;
    int64_t head = 0, tail = 0;

    void allocate (int size) { value.assign ((size_t) size, 0.0); time.assign ((size_t) size, 0); head = tail = 0; }

    /** Enters v at time now; returns the largest value of the window. */
    double push (double v, int64_t now, int64_t window, int mask) noexcept
    {
        while (tail > head && value[(size_t) ((tail - 1) & mask)] <= v)
            --tail;
        value[(size_t) (tail & mask)] = v;
        time[(size_t) (tail & mask)] = now;
        ++tail;
        while (time[(size_t) (head & mask)] <= now - window)
            ++head;
        return value[(size_t) (head & mask)];
    }
};

} // namespace limit
