#include "OvShellProcessor.h"
#include "Signals.h"

#include <gtest/gtest.h>

// A host that prepares the same instance again and again with new block sizes, never releasing
// it, and then plays noise in blocks of that size.
TEST (Reprepare, NoiseStaysCleanAcrossRepeatedPreparesWithoutRelease)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        ov::ShellProcessor proc;
        for (int block : { 1, 32, 64, 128, 256, 512, 1024 })
        {
            proc.setPlayConfigDetails (2, 2, rate, block);
            proc.prepareToPlay (rate, block);
            const auto noise = testsig::noise ((int) rate / 2, 0.5f, (unsigned) block);
            juce::MidiBuffer midi;
            int bad = 0;
            float peak = 0.0f;
            for (int off = 0; off + block <= (int) noise.size(); off += block)
            {
                juce::AudioBuffer<float> b (2, block);
                b.copyFrom (0, 0, noise.data() + off, block);
                b.copyFrom (1, 0, noise.data() + off, block);
                proc.processBlock (b, midi);
                bad += testsig::badSamples (b);
                peak = std::max (peak, b.getMagnitude (0, block));
            }
            EXPECT_EQ (bad, 0) << rate << " Hz, block " << block;
            EXPECT_LT (peak, 4.0f) << rate << " Hz, block " << block;
        }
    }
}

namespace
{
/** Two channels of n samples with guard zones on both sides, holding a mark nothing writes. */
struct GuardedBlock
{
    static constexpr int guard = 128;
    static constexpr float mark = 7.25e7f;
    explicit GuardedBlock (int samples) : n (samples)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            storage[ch].assign ((size_t) (n + 2 * guard), mark);
            pointers[ch] = storage[ch].data() + guard;
        }
    }
    bool guardsIntact() const
    {
        for (const auto& s : storage)
            for (int i = 0; i < guard; ++i)
                if (s[(size_t) i] != mark || s[(size_t) (guard + n + i)] != mark)
                    return false;
        return true;
    }
    int n;
    std::vector<float> storage[2];
    float* pointers[2];
};
} // namespace

// Blocks a host sends outside the prepared life: before the first prepare (silence), after
// releaseResources and after a prepare for smaller blocks (numbers). Nothing is written outside
// the host's buffers; the sanitised build also watches every buffer of the processor's own.
TEST (Reprepare, BlocksBeforePrepareAfterReleaseAndAfterASmallerPrepare)
{
    ov::ShellProcessor proc;
    proc.setPlayConfigDetails (2, 2, 48000.0, 1024);
    juce::MidiBuffer midi;
    unsigned seed = 1;
    auto play = [&] (std::initializer_list<int> sizes, bool silent, const char* when) {
        for (int n : sizes)
        {
            GuardedBlock block (n);
            const auto noise = testsig::noise (n, 0.5f, seed++);
            for (int ch = 0; ch < 2; ++ch)
                std::copy (noise.begin(), noise.end(), block.pointers[ch]);
            juce::AudioBuffer<float> view (block.pointers, 2, n);
            proc.processBlock (view, midi);
            EXPECT_TRUE (block.guardsIntact()) << when << ", block of " << n;
            EXPECT_EQ (testsig::badSamples (view), 0) << when << ", block of " << n;
            if (silent)
            {
                EXPECT_EQ (view.getMagnitude (0, n), 0.0f) << when << ", block of " << n;
            }
        }
    };

    play ({ 256, 1, 4096 }, true, "before the first prepare");
    proc.prepareToPlay (48000.0, 1024);
    play ({ 1024, 1024, 333 }, false, "prepared for 1024");
    proc.releaseResources();
    play ({ 512, 1, 2048 }, false, "after release");
    proc.setPlayConfigDetails (2, 2, 48000.0, 64);
    proc.prepareToPlay (48000.0, 64);
    play ({ 64, 1024, 1000, 65, 1, 4096 }, false, "prepared for 64 after 1024");
}
