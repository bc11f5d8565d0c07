// The effect frame's own cost: an engine that leaves its chunks as they are, run through the
// frame on stereo blocks, per stereo sample; settled, and with the mix moving on every block so
// that its glide never settles.

#include "Bench.h"
#include "OvFxProcessor.h"
#include "Signals.h"

#include <string>
#include <vector>

namespace
{
/** Passes its input on untouched. Layout: mix, out, bypass. */
class PassFx : public ov::fx::Processor
{
public:
    PassFx() : Processor (3, 0, 1, 2) {}

protected:
    void run (double*, double*, int) override {}
};

constexpr int benchSeconds = 4;

double nsPerSample (int block, bool gliding)
{
    PassFx fx;
    fx.prepare (48000.0, block, 2);
    std::vector<float> p { 100.0f, 0.0f, 0.0f }; // mix, out dB, bypass
    fx.update (p.data());
    const auto noise = testsig::noise (48000, 0.25f, 5);
    juce::AudioBuffer<float> buffer (2, block);
    ov::HostInfo host;
    const double cpu = bench::medianCpuSeconds ([&] {
        for (int s = 0; s < benchSeconds; ++s)
            for (int off = 0; off + block <= 48000; off += block)
            {
                buffer.copyFrom (0, 0, noise.data() + off, block);
                buffer.copyFrom (1, 0, noise.data() + off, block);
                if (gliding)
                    p[0] = p[0] == 100.0f ? 50.0f : 100.0f;
                fx.process (buffer, p.data(), &host);
            }
    });
    bench::keep (buffer.getSample (0, 0));
    return cpu * 1e9 / (benchSeconds * 48000.0);
}
} // namespace

BRELM_BENCH ("frame.passthrough")
{
    for (int block : { 64, 512 })
        bench::print ("frame.passthrough.block" + std::to_string (block), nsPerSample (block, false), "ns/sample");
    bench::print ("frame.passthrough.gliding.block512", nsPerSample (512, true), "ns/sample");
}
