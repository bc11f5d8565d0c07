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
