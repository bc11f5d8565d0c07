/*
 * Sets up and looks after one two-channel voice; the sample loops are compiled from the run bodies
 * and reached through a function pointer. tune() has to come before the first run(), as runner is
 * null until it picks a body. It ends in clear(), which alone empties a voice and keeps its
 * tuning.
 */
#include "SatStereoVoice.h"

#include "SatCurveLanes.h"
#include "dsp/OvNumeric.h"
#include "dsp/OvVectorAccess.h"

#include <cmath>
#include <algorithm>
#include <iterator>

namespace sat
{

namespace
{
constexpr double pi = 3.14159265358979323846;

inline void scrubLanes (Pair& v)
{
    for (int c = 0; c < 2; ++c)
        v[c] = ov::flushed (v[c]);
}

// The processor is asked once, when the first voice is tuned (never on the audio thread: the
// engine tunes its voices in start).
#if defined(__x86_64__)
StereoVoice::Build bestBuild() noexcept
{
    static const StereoVoice::Build best = ov::simd::hasFusedAvx2() ? StereoVoice::Build::fused
                                           : ov::simd::hasAvx2()    ? StereoVoice::Build::wide
                                                                    : StereoVoice::Build::plain;
    return best;
}
#else
StereoVoice::Build bestBuild() noexcept { return StereoVoice::Build::plain; }
#endif
} // namespace

// The indices are not checked: m must be below modelCount and d must be 0, 1 or 2. The blocks
// follow the order of Build and their rows the model numbers, so a new flavour needs a row in each
// block.
StereoVoice::Runner StereoVoice::runnerOf (int m, int d, Build b)
{
    // Without x86-64 there are no AVX2 builds: every row holds the bodies for any processor.
#if defined(__x86_64__)
    constexpr Build wide = Build::wide, fused = Build::fused;
#else
    constexpr Build wide = Build::plain, fused = Build::plain;
#endif
    constexpr Build plain = Build::plain;
    static const Runner runners[3][modelCount][3] = {
        { { bodyOf<0, plain> (0), bodyOf<0, plain> (1), bodyOf<0, plain> (2) },
          { bodyOf<1, plain> (0), bodyOf<1, plain> (1), bodyOf<1, plain> (2) },
          { bodyOf<2, plain> (0), bodyOf<2, plain> (1), bodyOf<2, plain> (2) },
          { bodyOf<3, plain> (0), bodyOf<3, plain> (1), bodyOf<3, plain> (2) },
          { bodyOf<4, plain> (0), bodyOf<4, plain> (1), bodyOf<4, plain> (2) } },
        { { bodyOf<0, wide> (0), bodyOf<0, wide> (1), bodyOf<0, wide> (2) },
          { bodyOf<1, wide> (0), bodyOf<1, wide> (1), bodyOf<1, wide> (2) },
          { bodyOf<2, wide> (0), bodyOf<2, wide> (1), bodyOf<2, wide> (2) },
          { bodyOf<3, wide> (0), bodyOf<3, wide> (1), bodyOf<3, wide> (2) },
          { bodyOf<4, wide> (0), bodyOf<4, wide> (1), bodyOf<4, wide> (2) } },
        { { bodyOf<0, fused> (0), bodyOf<0, fused> (1), bodyOf<0, fused> (2) },
          { bodyOf<1, fused> (0), bodyOf<1, fused> (1), bodyOf<1, fused> (2) },
          { bodyOf<2, fused> (0), bodyOf<2, fused> (1), bodyOf<2, fused> (2) },
          { bodyOf<3, fused> (0), bodyOf<3, fused> (1), bodyOf<3, fused> (2) },
          { bodyOf<4, fused> (0), bodyOf<4, fused> (1), bodyOf<4, fused> (2) } },
    };
    return runners[(int) b][m][d];
}

bool StereoVoice::available (Build b) noexcept
{
    // Relies on Build being ordered by what it demands: where wide is best, plain and wide pass
    // and fused fails.
    return (int) b <= (int) bestBuild();
}

void StereoVoice::tune (int m, int d, double b, int extra, double sampleRate)
{
    model = m;
    depth = d;
    runner = runnerOf (m, d, bestBuild());
    // The ring runs at 4x, hence the factor 4: Iron with extra = 5 gets a pad of 20. The pad must
    // stay within 0 to 31, as the ring index wraps at 32 and a pad of 32 would give no delay.
    pad = (int) std::lround (((double) extra - (m == modelIron ? 0.0 : OWN[d])) * 4.0);
    // The curve runs at 4 * 2^d times the base rate, so the 3 kHz corner is warped for that rate.
    // The resulting pre-emphasis shelf has gain 1 at zero frequency and 2 at the Nyquist
    // frequency.
    const double K = std::tan (pi * 3000.0 / (sampleRate * 4.0 * (double) (1 << d)));
    e0 = (2.0 + K) / (1.0 + K);
    e1 = (K - 2.0) / (1.0 + K);
    ea = (K - 1.0) / (1.0 + K);
    invE0 = 1.0 / e0;
    clear (b);
}

void StereoVoice::clear (double b)
{
    os.reset();
    more[0].reset();
    more[1].reset();
    for (auto& v : ring)
        v = Pair {};
    index = 0;
    std::fill (std::begin (px), std::end (px), Pair {});
    std::fill (std::begin (pu2), std::end (pu2), Pair {});
    std::fill (std::begin (pu4), std::end (pu4), Pair {});
    std::fill (std::begin (pse), std::end (pse), Pair {});
    std::fill (std::begin (pso), std::end (pso), Pair {});
    std::fill (std::begin (pwe), std::end (pwe), Pair {});
    std::fill (std::begin (pwo), std::end (pwo), Pair {});
    pre = sat = de = core = Pair {};
    // Averaging restarts at b because that is the curve's argument for silent input, k * 0 + b.
    switch (model)
    {
        case modelTape: adaa.reset<TapeLanes> (b); break;
        case modelTube: adaa.reset<TubeLanes> (b); break;
        case modelDiode: adaa.reset<DiodeLanes> (b); break;
        case modelFold: adaa.reset<FoldLanes> (b); break;
        default: adaa.clear(); adaa.x1 = Pair { b, b }; break; // the iron curve runs without averaging
    }
}

void StereoVoice::scrub()
{
    // pre, de and core feed back on themselves, so a NaN there would never leave; the rings
    // overwrite their old values as samples arrive.
    scrubLanes (pre);
    scrubLanes (sat);
    scrubLanes (de);
    scrubLanes (core);
}

bool StereoVoice::faded (double below) const noexcept
{
    // In silence x1 rests at the working point, so a voice whose b is not below the limit in
    // magnitude does not count as faded.
    const Pair state[] = { pre, sat, de, core, adaa.x1, adaa.F1 };
    return ov::allBelow (state, 6, below) && ov::allBelow (adaa.z, 16, below) && ov::allBelow (ring, 32, below)
           && os.faded (below) && more[0].faded (below) && more[1].faded (below) && ov::allBelow (px, HX + maxChunk, below)
           && ov::allBelow (pu2, HU2 + 2 * maxChunk, below) && ov::allBelow (pu4, HU4 + 4 * maxChunk, below)
           && ov::allBelow (pse, HSE + 2 * maxChunk, below) && ov::allBelow (pso, HSO + 2 * maxChunk, below)
           && ov::allBelow (pwe, HWE + maxChunk, below) && ov::allBelow (pwo, HWO + maxChunk, below)
           && ov::allBelow (mean, 8 + 4 * maxChunk, below);
}

} // namespace sat
