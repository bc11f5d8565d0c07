// The strip's own cost: the shell and the rack around an empty chain and around the default
// chain, and what one plug-in instance takes to make.

#include "Bench.h"
#include "BrelmEngine.h"
#include "OvShellProcessor.h"
#include "Signals.h"

#include <malloc.h>

namespace
{
/** ms of CPU per second of stereo 48 kHz audio through the processor with the given chain, on
    noise or on digital silence (a second of noise, so every tail has something to die away, then
    half a minute of silence before the timing). */
double msPerSecond (const juce::StringArray& chain, int block, bool silent = false)
{
    ov::ShellProcessor proc;
    proc.setPlayConfigDetails (2, 2, 48000.0, block);
    proc.prepareToPlay (48000.0, block);
    dynamic_cast<brm::Engine&> (proc.getEngine()).setOrder (chain);

    auto noise = testsig::noise (48000, 0.25f, 5);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    if (silent)
    {
        for (int off = 0; off + block <= 48000; off += block)
        {
            buffer.copyFrom (0, 0, noise.data() + off, block);
            buffer.copyFrom (1, 0, noise.data() + off, block);
            proc.processBlock (buffer, midi);
        }
        std::fill (noise.begin(), noise.end(), 0.0f);
        // Half a minute for every tail and follower to come to rest: the cost of a track that
        // has gone quiet, not of its last sound dying away.
        buffer.clear();
        for (int s = 0; s < 30; ++s)
            for (int off = 0; off + block <= 48000; off += block)
            {
                buffer.clear();
                proc.processBlock (buffer, midi);
            }
    }
    const int seconds = 4;
    const double cpu = bench::medianCpuSeconds ([&] {
        for (int s = 0; s < seconds; ++s)
            for (int off = 0; off + block <= 48000; off += block)
            {
                buffer.copyFrom (0, 0, noise.data() + off, block);
                buffer.copyFrom (1, 0, noise.data() + off, block);
                proc.processBlock (buffer, midi);
            }
    });
    bench::keep (buffer.getSample (0, 0));
    return cpu * 1000.0 / seconds;
}
} // namespace

BRELM_BENCH ("shell.rack")
{
    for (int block : { 64, 512 })
    {
        const auto b = juce::String (block);
        bench::print (("shell.rack.empty_chain.block" + b).toStdString(), msPerSecond ({}, block), "ms/s");
        bench::print (("shell.rack.default_chain.block" + b).toStdString(),
                      msPerSecond ({ "eq", "comp", "sat", "verb", "limit" }, block), "ms/s");
        bench::print (("shell.rack.default_chain_silence.block" + b).toStdString(),
                      msPerSecond ({ "eq", "comp", "sat", "verb", "limit" }, block, true), "ms/s");
    }
    // Each module alone in the chain on silence: what a quiet track pays for it.
    for (const auto& spec : brm::moduleRegistry())
        bench::print ("shell.rack.silence." + std::string (spec.id) + ".block512", msPerSecond ({ spec.id }, 512, true), "ms/s");

    const auto before = mallinfo2().uordblks;
    const double t0 = bench::threadCpuSeconds();
    auto proc = std::make_unique<ov::ShellProcessor>();
    proc->setPlayConfigDetails (2, 2, 48000.0, 512);
    proc->prepareToPlay (48000.0, 512);
    const double made = bench::threadCpuSeconds() - t0;
    const auto after = mallinfo2().uordblks;
    bench::print ("shell.instance.create_and_prepare", made * 1000.0, "ms");
    bench::print ("shell.instance.heap", (double) (after - before) / (1024.0 * 1024.0), "MiB");
}
