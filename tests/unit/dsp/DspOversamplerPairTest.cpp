// Four-wide values live only inside the AVX2 build of the curve test and never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

// The two-channel block oversampler (in doubles and in floats) and curve averaging against the
// one-channel units they stand in for, sample for sample: odd block sizes, silence, DC, hot bursts,
// repeated values and a reset.

#include "dsp/OvAdaa.h"
#include "dsp/OvAdaaPair.h"
#include "dsp/OvOversampler.h"
#include "dsp/OvOversamplerPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace
{

/** Left and right test signals: noise, silence, DC, a hot sine with noise, held values. */
std::vector<ov::Pair> stereoSignal (int n)
{
    std::mt19937 rng (23);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<ov::Pair> x ((size_t) n);
    for (int k = 0; k < n; ++k)
    {
        const int part = (k / 700) % 5;
        const double a = noise (rng), b = noise (rng);
        x[(size_t) k] = part == 0   ? ov::Pair { a, b }
                      : part == 1 ? ov::Pair { 0.0, b }
                      : part == 2 ? ov::Pair { 0.75, -0.3 }
                      : part == 3 ? ov::Pair { 6.0 * std::sin (0.013 * k) + a, 2.0 * std::cos (0.002 * k) }
                                  : ov::Pair { (double) ((k / 3) % 4) * 0.25, a * 1e-6 }; // steps held for three samples
    }
    return x;
}

/** Block sizes that cycle through one, odd sizes and whole chunks. */
int blockAt (int b)
{
    static const int sizes[] = { 1, 2, 3, 7, 64, 127, 128, 5, 128 };
    return sizes[b % (int) std::size (sizes)];
}

/** A shaper with memory, one per channel. */
struct Shaper
{
    double z = 0.0;
    double operator() (double v)
    {
        z = 0.7 * z + 0.3 * v;
        return std::tanh (2.0 * v + z);
    }
};

double soft (double u) { return u / std::sqrt (1.0 + u * u) - u; }
double softAd (double u) { return std::sqrt (1.0 + u * u) - 0.5 * u * u; }
double square (double u) { return u * u; }
double squareAd (double u) { return u * u * u / 3.0; }

struct SoftCurve
{
    template <typename V>
    static inline __attribute__ ((always_inline)) V f (const V& u) { return u / ov::sqrtOf (1.0 + u * u) - u; }
    template <typename V>
    static inline __attribute__ ((always_inline)) V F (const V& u) { return ov::sqrtOf (1.0 + u * u) - 0.5 * u * u; }
};

struct SquareCurve
{
    template <typename V>
    static inline __attribute__ ((always_inline)) V f (const V& u) { return u * u; }
    template <typename V>
    static inline __attribute__ ((always_inline)) V F (const V& u) { return u * u * u / 3.0; }
};

/** The two builds of AdaaPair: one sample at a time, and two at a time with AVX2. */
template <typename Curve>
void oneAtATime (ov::AdaaPair<Curve>& a, ov::Pair* v, int n, double scale) { a.template flatBody<ov::Pair> (v, n, scale); }

#if defined(__x86_64__)
template <typename Curve>
__attribute__ ((target ("avx2"))) void twoAtATime (ov::AdaaPair<Curve>& a, ov::Pair* v, int n, double scale)
{
    a.template flatBody<ov::PairTwice> (v, n, scale);
}

bool hasAvx2() { return ov::simd::hasAvx2(); }
#else
template <typename Curve>
void twoAtATime (ov::AdaaPair<Curve>& a, ov::Pair* v, int n, double scale) { a.template flatBody<ov::PairTwice> (v, n, scale); }
bool hasAvx2() { return true; }
#endif

} // namespace

/** The block path with filters on samples of type S against two one-channel oversamplers: the
    largest difference of the outputs and of what the stages saw, relative to the peak output. */
template <typename S>
std::pair<double, double> blockPathAgainstOneChannel()
{
    const auto x = stereoSignal (30000);
    ov::OversamplerPairOf<S> pair;
    ov::Oversampler one[2];
    Shaper pairShapers[2], oneShapers[2];
    std::vector<double> seenPair[2], seenOne[2];

    double worst = 0.0;
    std::vector<ov::Pair> out (ov::OversamplerPair::maxBlock);
    int at = 0;
    bool wasReset = false;
    for (int b = 0; at < (int) x.size(); ++b)
    {
        if (at >= 20000 && ! wasReset)
        {
            wasReset = true;
            // Mid-stream reset of both sides, shapers keeping their memory.
            pair.reset();
            one[0].reset();
            one[1].reset();
        }
        const int n = std::min (blockAt (b), (int) x.size() - at);
        pair.process (x.data() + at, out.data(), n, [&] (ov::Pair* v, int count) {
            EXPECT_EQ (count, 4 * n);
            for (int k = 0; k < count; ++k)
                for (int c = 0; c < 2; ++c)
                {
                    seenPair[c].push_back (v[k][c]);
                    v[k][c] = pairShapers[c] (v[k][c]);
                }
        });
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < 2; ++c)
            {
                auto& shaper = oneShapers[c];
                auto& seen = seenOne[c];
                const double y = one[c].step (x[(size_t) (at + k)][c], [&] (double v) {
                    seen.push_back (v);
                    return shaper (v);
                });
                EXPECT_TRUE (std::isfinite (out[(size_t) k][c]));
                worst = std::max (worst, std::abs (out[(size_t) k][c] - y));
            }
        at += n;
    }
    double worstSeen = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (seenPair[c].size(), seenOne[c].size());
        for (size_t k = 0; k < std::min (seenPair[c].size(), seenOne[c].size()); ++k)
            worstSeen = std::max (worstSeen, std::abs (seenPair[c][k] - seenOne[c][k]));
    }
    return { worst, worstSeen };
}

TEST (DspOversamplerPair, BothChannelsFollowTheOneChannelOversamplerSampleForSample)
{
    // In doubles the sums run in another order than the one-channel path's, so the two agree to
    // rounding; in floats to what the filters round (the stage's output is about 1 at most here,
    // its input up to about 7).
    const auto doubles = blockPathAgainstOneChannel<ov::Pair>();
    EXPECT_LT (doubles.first, 1e-13);
    EXPECT_LT (doubles.second, 1e-13);
    const auto floats = blockPathAgainstOneChannel<ov::PairF>();
    EXPECT_LT (floats.first, 2e-6);
    EXPECT_LT (floats.second, 1e-5);
    EXPECT_GT (floats.first, 0.0); // the float path really runs in floats
}

TEST (DspOversamplerPair, IdentityStageDelaysBothChannelsByTheLatency)
{
    ov::OversamplerPair pair;
    std::vector<ov::Pair> in (256, ov::Pair {}), out (256);
    in[10] = ov::Pair { 1.0, 0.0 };
    in[20] = ov::Pair { 0.0, -0.5 };
    pair.process (in.data(), out.data(), 128, [] (ov::Pair*, int) {});
    pair.process (in.data() + 128, out.data() + 128, 128, [] (ov::Pair*, int) {});
    // A linear-phase path: each impulse's response peaks exactly `latency` later, on its own channel.
    int peak[2] = { 0, 0 };
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 2; ++c)
            if (std::abs (out[(size_t) k][c]) > std::abs (out[(size_t) peak[c]][c]))
                peak[c] = k;
    EXPECT_EQ (peak[0], 10 + ov::OversamplerPair::latency);
    EXPECT_EQ (peak[1], 20 + ov::OversamplerPair::latency);
    EXPECT_GT (out[(size_t) peak[0]][0], 0.4);
    EXPECT_LT (out[(size_t) peak[1]][1], -0.2);
}

TEST (DspAdaaPair, BothChannelsGiveTheOneChannelValuesExactly)
{
    struct Row
    {
        const char* what;
        bool soft;
        bool wide; // two samples per vector
        double scale;
    };
    const Row rows[] = { { "soft cut", true, false, 0.387 }, { "square", false, false, 1.0 },
                         { "soft cut, two at a time", true, true, 0.387 }, { "square, two at a time", false, true, 1.0 } };
    const auto x = stereoSignal (12000);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        if (row.wide && ! hasAvx2())
            continue;
        ov::AdaaPair<SoftCurve> softPair;
        ov::AdaaPair<SquareCurve> squarePair;
        ov::Adaa one[2];
        int mismatches = 0, midpoints = 0;
        int at = 0;
        bool wasCleared = false;
        for (int b = 0; at < (int) x.size(); ++b)
        {
            if (at >= 8000 && ! wasCleared)
            {
                wasCleared = true;
                // Cleared mid-stream: the next call works F1 out itself.
                softPair.clear();
                squarePair.clear();
                one[0].clear();
                one[1].clear();
            }
            // Four per base sample as in the oversampler, and odd counts too.
            const int n = std::min (b % 3 == 2 ? 2 * blockAt (b) + 1 : 4 * blockAt (b), (int) x.size() - at);
            std::vector<ov::Pair> v (x.begin() + at, x.begin() + at + n);
            if (row.soft)
                (row.wide ? twoAtATime<SoftCurve> : oneAtATime<SoftCurve>) (softPair, v.data(), n, row.scale);
            else
                (row.wide ? twoAtATime<SquareCurve> : oneAtATime<SquareCurve>) (squarePair, v.data(), n, row.scale);
            for (int k = 0; k < n; ++k)
                for (int c = 0; c < 2; ++c)
                {
                    const double in = x[(size_t) (at + k)][c];
                    const double prev = one[c].x1;
                    const double want = row.soft ? one[c].flat (row.scale * in, soft, softAd)
                                                 : one[c].flat (row.scale * in, square, squareAd);
                    midpoints += std::abs (row.scale * in - prev) <= 1e-5 ? 1 : 0;
                    mismatches += v[(size_t) k][c] == want ? 0 : 1;
                }
            at += n;
        }
        EXPECT_EQ (mismatches, 0);
        EXPECT_GT (midpoints, 1000); // the held and silent parts went through the midpoint branch
    }
}
