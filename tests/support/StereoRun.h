#pragma once

// A stereo test signal and one engine run over it block by block, shared by the module tests.

#include "OvEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace testsig
{

struct Stereo
{
    std::vector<float> l, r;
    size_t size() const { return l.size(); }
    void append (const Stereo& s)
    {
        l.insert (l.end(), s.l.begin(), s.l.end());
        r.insert (r.end(), s.r.begin(), s.r.end());
    }
};

inline Stereo both (const std::vector<float>& x) { return { x, x }; }

inline double dB (double g) { return 20.0 * std::log10 (std::max (g, 1e-30)); }
inline double fromDb (double d) { return std::pow (10.0, d / 20.0); }

/** The engine's output for `in`, in blocks of `block` samples (the last one shorter when the
    signal ends), with `side` as its side-chain in every block when given. */
inline Stereo runEngine (ov::Engine& eng, const float* params, const Stereo& in, int block = 512,
                         const Stereo* side = nullptr)
{
    Stereo out = in;
    for (size_t off = 0; off < in.size(); off += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, in.size() - off);
        float* chans[2] = { out.l.data() + off, out.r.data() + off };
        juce::AudioBuffer<float> b (chans, 2, n);
        if (side != nullptr)
            eng.setSidechain (side->l.data() + off, side->r.data() + off);
        ov::HostInfo h;
        eng.process (b, params, &h);
    }
    return out;
}

/** The engine's report as the page would get it. */
inline juce::var reportOf (ov::Engine& eng)
{
    auto obj = std::make_unique<juce::DynamicObject>();
    eng.report (obj.get());
    return juce::var (obj.release());
}

} // namespace testsig
