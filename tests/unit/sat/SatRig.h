/*
 * Lets a test feed whole signals to an engine: the constructor prepares it, run cuts the input
 * into blocks and report collects the meters. Engine state and the settings in p last from one run
 * to the next, so changing p between two runs makes a switch in mid-signal.
 */
#pragma once

// Drives the saturator engine, full or behind its strip map, block by block at a chosen rate.

#include "OvLiteEngine.h"
#include "tone/SatEngine.h"
#include "tone/SatLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace sattest
{

inline std::vector<float> defaults (const std::vector<ov::ParamSpec>& layout)
{
    std::vector<float> p = ov::defaultsOf (layout);
    return p;
}

struct Rig
{
    explicit Rig (double rate = 48000.0, bool lite = false)
        : fs (rate),
          engine (lite ? sat::liteMap().wrap (std::make_unique<sat::Engine>()) : std::make_unique<sat::Engine>()),
          p (defaults (lite ? sat::liteLayout() : sat::fullLayout()))
    {
        engine->prepare (fs, 512, 2);
        engine->update (p.data());
    }

    /** The same signal into both channels, in blocks; returns the left output. */
    std::vector<float> run (const std::vector<float>& in, int block = 512, std::vector<float>* right = nullptr)
    {
        std::vector<float> out (in.size());
        if (right != nullptr)
            right->resize (in.size());
        for (size_t off = 0; off < in.size(); off += (size_t) block)
        {
            // The last block takes what is left: 1000 samples at 512 go as 512 and 488. block must
            // be above 0, or off would never advance, and within the 512 given to prepare.
            const int n = (int) std::min ((size_t) block, in.size() - off);
            juce::AudioBuffer<float> b (2, n);
            b.copyFrom (0, 0, in.data() + off, n);
            b.copyFrom (1, 0, in.data() + off, n);
            ov::HostInfo h;
            engine->process (b, p.data(), &h);
            std::copy (b.getReadPointer (0), b.getReadPointer (0) + n, out.begin() + (long) off);
            if (right != nullptr)
                std::copy (b.getReadPointer (1), b.getReadPointer (1) + n, right->begin() + (long) off);
        }
        return out;
    }

    juce::var report()
    {
        auto obj = std::make_unique<juce::DynamicObject>();
        engine->report (obj.get());
        // The var takes over the released object and frees it with its last reference.
        return juce::var (obj.release());
    }

    double fs;
    std::unique_ptr<ov::Engine> engine;
    std::vector<float> p;
};

} // namespace sattest
