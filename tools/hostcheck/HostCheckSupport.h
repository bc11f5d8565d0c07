#pragma once

// What every host check uses: instances of the bundle under test, preparing and playing them as a
// host does, and the product's own parameters among those the wrapper publishes.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace hostcheck
{

using Instance = std::unique_ptr<juce::AudioPluginInstance>;

/** A check's outcome: empty text = passed. */
using Outcome = juce::String;

/** A new instance of the plug-in in the bundle under test; throws when it cannot be made. */
Instance open (double rate = 48000.0, int block = 512);

/** Prepares as a host does. Not setPlayConfigDetails first: JUCE's VST3 hosting skips a
    prepareToPlay whose rate and size it already holds, so the plug-in would keep its old block
    size while the checks send the new one. */
void prepare (juce::AudioPluginInstance& p, double rate, int block);

/** Output samples that no host wants to see: NaN, infinities and subnormal numbers. */
struct Bad
{
    long nan = 0, inf = 0, subnormal = 0;
    double peak = 0.0;
    void scan (const juce::AudioBuffer<float>& b);
    Outcome verdict (double maxPeak = 64.0) const;
};

/** Noise through the instance in blocks of blockAt(k) samples; the output is scanned and, when
    wanted, kept (first channel). beforeBlock runs before each block with the sample index. The
    noise depends only on the seed and the sample index, not on how it is cut into blocks. */
Bad play (juce::AudioPluginInstance& p, int total, int channels, const std::function<int (int)>& blockAt,
          const std::function<void (int)>& beforeBlock = {}, std::vector<float>* kept = nullptr, unsigned seed = 7);

/** The product's own parameters (the wrapper may append program and bypass helpers of its own
    that are hidden from automation). */
juce::Array<juce::AudioProcessorParameter*> automatable (juce::AudioPluginInstance& p);

} // namespace hostcheck
