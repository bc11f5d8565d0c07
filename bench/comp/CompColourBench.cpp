// The compressor's colour stage alone, per stereo sample: the two-channel oversampler with an
// identity stage (the filters alone; the single-precision one the stage uses, and the double one
// beside it), and the whole odd and even stage a chunk at a time.

#include "Bench.h"
#include "Signals.h"
#include "dsp/OvOversamplerPair.h"
#include "dynamics/CompColour.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int frames = 48000 * 2;
constexpr int chunk = 128;

std::vector<ov::Pair> stereoNoise()
{
    const auto l = testsig::noise (frames, 0.8f, 31);
    const auto r = testsig::noise (frames, 0.8f, 32);
    std::vector<ov::Pair> x ((size_t) frames);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = ov::Pair { (double) l[k], (double) r[k] };
    return x;
}

void reportPerStereoSample (const std::string& name, double seconds)
{
    bench::print (name, seconds * 1e9 / frames, "ns/stereo sample");
}
} // namespace

BRELM_BENCH ("comp.colour")
{
    const auto x = stereoNoise();
    auto identity = [&x] (auto& os) {
        std::vector<ov::Pair> out (chunk);
        return bench::medianOverBlocks (frames, chunk, [&] (int at) {
            os.up (x.data() + at, chunk);
            os.down (out.data());
            return out[0][0];
        });
    };
    {
        ov::OversamplerPair os;
        reportPerStereoSample ("comp.colour_oversampler_identity_double", identity (os));
    }
    {
        ov::OversamplerPairF os;
        reportPerStereoSample ("comp.colour_oversampler_identity", identity (os));
    }
    for (int colour : { 1, 2 })
    {
        comp::ColourStage stage;
        stage.clear();
        const double amount = colour == 1 ? 0.03 : 0.05;
        const double dcA = std::exp (-1.0 / (48000.0 * 0.03));
        std::vector<double> both ((size_t) chunk, -6.0);
        std::vector<comp::Lanes> y (chunk);
        const double t = bench::medianOverBlocks (frames, chunk, [&] (int at) {
            std::copy (x.begin() + at, x.begin() + at + chunk, y.begin());
            stage.process (colour, amount, std::sqrt (amount), dcA, y.data(), both.data(), chunk);
            return y[0][0];
        });
        reportPerStereoSample (colour == 1 ? "comp.colour_odd_stage" : "comp.colour_even_stage", t);
    }
}
