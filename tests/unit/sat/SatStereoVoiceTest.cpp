// The two-channel voice against two one-channel voices, sample for sample, for every flavour at
// every depth: different programmes on the two channels (one of them resting on its working
// point for a while, so each channel takes the midpoint branch of the averaging on its own), the
// drive rising from 0 to 36 dB, the working point moving, chunks of several lengths and a clear;
// the build for any processor and the AVX2 build alike, and the build with fused multiply-adds to
// within its rounding.

#include "SatMonoVoice.h"
#include "tone/SatCurves.h"
#include "tone/SatStereoVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace sat;

namespace
{
constexpr double rate = 48000.0;
constexpr int extra = 5;

struct Programme
{
    std::vector<double> left, right;
};

Programme programme (int n)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    Programme p { std::vector<double> ((size_t) n), std::vector<double> ((size_t) n) };
    const double w = 2.0 * 3.14159265358979323846 / rate;
    for (int i = 0; i < n; ++i)
    {
        p.left[(size_t) i] = 0.6 * std::sin (w * 220.0 * i) + 0.05 * noise (rng);
        // The right channel rests at the working point's input (0) for its first 300 samples, then
        // plays a brighter line with bursts far into the curve.
        const double burst = (i / 700) % 3 == 2 ? 4.0 : 1.0;
        p.right[(size_t) i] = i < 300 ? 0.0 : burst * (0.4 * std::sin (w * 3100.0 * i) + 0.1 * noise (rng));
    }
    return p;
}

Drive driveAt (int model, double dB, double point, double coreA)
{
    Drive d;
    d.k = std::pow (10.0, dB / 20.0);
    d.b = point;
    d.coreA = coreA;
    d.rb = curve (model, point);
    d.inv = 1.0 / (d.k * slope (model, point));
    return d;
}
} // namespace

TEST (SatStereoVoice, MatchesTwoOneChannelVoicesSampleForSample)
{
    const int n = 4800;
    const Programme in = programme (n);
    const double coreA = 1.0 - std::exp (-2.0 * 3.14159265358979323846 * 140.0 / (4.0 * rate));
    const int chunks[] = { 128, 1, 77, 128, 3, 100 };

    using Build = StereoVoice::Build;
    for (const Build build : { Build::plain, Build::wide, Build::fused })
        for (int model = 0; model < modelCount; ++model)
            for (int depth = 0; depth < 3; ++depth)
            {
                if (! StereoVoice::available (build))
                    continue;
                const int wide = (int) build; // in the messages
                // The fused build rounds once where the others round twice; through the curve's
                // averaging that stays far below anything audible (the output is about 1 here).
                const double within = build == Build::fused ? 1e-9 : 0.0;
                double worst = 0.0;
                auto mono = std::make_unique<sattest::MonoVoice[]> (2);
                auto both = std::make_unique<StereoVoice>();
                const double b0 = 0.2;
                both->tune (model, depth, b0, extra, rate);
                both->runner = StereoVoice::runnerOf (model, depth, build); // each build in turn

                std::vector<Drive> drive ((size_t) n);
                for (int i = 0; i < n; ++i)
                    drive[(size_t) i] = driveAt (model, 36.0 * i / n, b0 + 0.3 * i / n, coreA);

                std::vector<double> outL ((size_t) n), outR ((size_t) n);
                int off = 0;
                for (int c = 0; off < n; ++c)
                {
                    if (off >= n / 2 && off - chunks[c % 6] < n / 2)
                    {
                        // A clear half-way, as a reset would do.
                        both->clear (0.5);
                    }
                    const int len = std::min (chunks[c % 6], n - off);
                    both->run (in.left.data() + off, in.right.data() + off, outL.data() + off, outR.data() + off,
                               drive.data() + off, len);
                    both->scrub();
                    off += len;
                }

                // The reference afterwards, chunk for chunk, with the same clear.
                int active = 0;
                mono[0].tune (model, depth, b0, extra, rate);
                mono[1].tune (model, depth, b0, extra, rate);
                off = 0;
                for (int c = 0; off < n; ++c)
                {
                    if (off >= n / 2 && off - chunks[c % 6] < n / 2)
                    {
                        mono[0].clear (0.5);
                        mono[1].clear (0.5);
                    }
                    const int len = std::min (chunks[c % 6], n - off);
                    for (int i = off; i < off + len; ++i)
                    {
                        const double l = mono[0].step (in.left[(size_t) i], drive[(size_t) i]);
                        const double r = mono[1].step (in.right[(size_t) i], drive[(size_t) i]);
                        ASSERT_LE (std::abs (l - outL[(size_t) i]), within)
                            << "flavour " << model << " depth " << depth << " build " << wide << " left " << i;
                        ASSERT_LE (std::abs (r - outR[(size_t) i]), within)
                            << "flavour " << model << " depth " << depth << " build " << wide << " right " << i;
                        worst = std::max ({ worst, std::abs (l - outL[(size_t) i]), std::abs (r - outR[(size_t) i]) });
                        active += std::abs (r) > 0.01 ? 1 : 0;
                    }
                    mono[0].scrub();
                    mono[1].scrub();
                    off += len;
                }
                EXPECT_GT (active, n / 4) << "flavour " << model << " depth " << depth;
                if (build == Build::fused)
                {
                    EXPECT_GT (worst, 0.0) << "flavour " << model << " depth " << depth; // the fused build really fuses
                }
            }
}
