#pragma once

// A compressor on its full layout, driven in blocks, for the compressor tests.

#include "dynamics/CompEngine.h"
#include "dynamics/CompLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace comptest
{

inline std::vector<float> defaults()
{
    std::vector<float> p = ov::defaultsOf (comp::fullLayout());
    return p;
}

/** Threshold -18, ratio 4, hard knee, no make-up: the figures the gain tests read. */
inline std::vector<float> plain (int model)
{
    auto p = defaults();
    p[comp::ratioIndex] = 4.0f;
    p[comp::kneeIndex] = 0.0f;
    p[comp::autoGainIndex] = 0.0f;
    p[comp::modelIndex] = (float) model;
    return p;
}

struct Stereo
{
    std::vector<float> l, r;
};

/** Runs in-place blocks of the given size; the same signal feeds both channels unless right is given. */
inline Stereo run (ov::Engine& e, const std::vector<float>& left, const std::vector<float>& params, int block = 512,
                   const std::vector<float>* right = nullptr)
{
    Stereo out { std::vector<float> (left.size()), std::vector<float> (left.size()) };
    for (size_t off = 0; off < left.size(); off += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, left.size() - off);
        juce::AudioBuffer<float> b (2, n);
        b.copyFrom (0, 0, left.data() + off, n);
        b.copyFrom (1, 0, (right != nullptr ? right->data() : left.data()) + off, n);
        e.process (b, params.data(), nullptr);
        std::copy (b.getReadPointer (0), b.getReadPointer (0) + n, out.l.begin() + (long) off);
        std::copy (b.getReadPointer (1), b.getReadPointer (1) + n, out.r.begin() + (long) off);
    }
    return out;
}

inline juce::var reportOf (ov::Engine& e)
{
    auto obj = std::make_unique<juce::DynamicObject>();
    e.report (obj.get());
    return juce::var (obj.release());
}

} // namespace comptest
