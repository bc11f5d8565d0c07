#pragma once

// Drives the reverb engine, full or behind its strip map, block by block at a chosen rate.

#include "OvLiteEngine.h"
#include "space/VerbEngine.h"
#include "space/VerbLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace verbtest
{

/** The full layout's defaults. */
inline std::vector<float> fullDefaults()
{
    std::vector<float> p = ov::defaultsOf (verb::fullLayout());
    return p;
}

/** The strip's defaults. */
inline std::vector<float> liteDefaults()
{
    std::vector<float> p = ov::defaultsOf (verb::liteLayout());
    return p;
}

struct Rig
{
    explicit Rig (bool lite = false, double rate = 48000.0)
        : fs (rate),
          engine (lite ? verb::liteMap().wrap (std::make_unique<verb::Engine>()) : std::make_unique<verb::Engine>()),
          p (lite ? liteDefaults() : fullDefaults())
    {
        engine->prepare (fs, 512, 2);
        engine->update (p.data());
    }

    /** Runs left/right input (right empty: silence) in blocks; returns the two outputs. */
    void run (const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
              std::vector<float>& outR, int block = 512)
    {
        const size_t total = inL.size();
        outL.resize (total);
        outR.resize (total);
        for (size_t off = 0; off < total; off += (size_t) block)
        {
            const int n = (int) std::min ((size_t) block, total - off);
            juce::AudioBuffer<float> b (2, n);
            b.copyFrom (0, 0, inL.data() + off, n);
            if (inR.empty())
                b.clear (1, 0, n);
            else
                b.copyFrom (1, 0, inR.data() + off, n);
            ov::HostInfo h;
            engine->process (b, p.data(), &h);
            std::copy (b.getReadPointer (0), b.getReadPointer (0) + n, outL.begin() + (long) off);
            std::copy (b.getReadPointer (1), b.getReadPointer (1) + n, outR.begin() + (long) off);
        }
    }

    /** n samples of silence in, the left and right output back. */
    void silence (size_t n, std::vector<float>& outL, std::vector<float>& outR)
    {
        run (std::vector<float> (n, 0.0f), {}, outL, outR);
    }

    juce::var report()
    {
        auto obj = std::make_unique<juce::DynamicObject>();
        engine->report (obj.get());
        return juce::var (obj.release());
    }

    double fs;
    std::unique_ptr<ov::Engine> engine;
    std::vector<float> p;
};

} // namespace verbtest
