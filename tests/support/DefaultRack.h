#pragma once

// The product's rack at its defaults, for the tests that run modules in the default chain:
// the descriptor's parameter values (settable by id), a run of a mono signal through both
// channels, and the rack's report.

#include "BrelmEngine.h"
#include "OvProductDescriptor.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace racktest
{

/** The product's host parameters at their defaults. */
struct RackParams
{
    RackParams()
    {
        ov::buildProductDescriptor (d);
        values = ov::defaultsOf (d.params);
    }
    float& operator[] (const juce::String& id)
    {
        for (size_t i = 0; i < d.params.size(); ++i)
            if (d.params[i].id == id)
                return values[i];
        ADD_FAILURE() << id;
        return values[0];
    }
    ov::ProductDescriptor d;
    std::vector<float> values;
};

/** The rack's output for `in` fed to both channels in blocks: the left channel, and the largest
    magnitude of either. No output sample may be NaN, infinite or subnormal. */
struct RackRun
{
    std::vector<float> left;
    float peak = 0.0f;
};

inline RackRun runRack (brm::Engine& rack, RackParams& p, const std::vector<float>& in, int block = 512)
{
    RackRun run;
    for (size_t off = 0; off < in.size(); off += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, in.size() - off);
        juce::AudioBuffer<float> b (2, n);
        b.copyFrom (0, 0, in.data() + off, n);
        b.copyFrom (1, 0, in.data() + off, n);
        ov::HostInfo h;
        rack.process (b, p.values.data(), &h);
        EXPECT_EQ (testsig::badSamples (b), 0);
        run.peak = std::max (run.peak, b.getMagnitude (0, n));
        run.left.insert (run.left.end(), b.getReadPointer (0), b.getReadPointer (0) + n);
    }
    return run;
}

inline juce::var reportOf (brm::Engine& rack)
{
    auto obj = std::make_unique<juce::DynamicObject>();
    rack.report (obj.get());
    return juce::var (obj.release());
}

/** Each module is in the rack with an engine and in its running chain. */
inline void expectRunning (brm::Engine& rack, std::initializer_list<const char*> ids)
{
    for (const char* id : ids)
    {
        const int row = rack.moduleIndex (id);
        ASSERT_GE (row, 0) << id;
        EXPECT_NE (rack.moduleEngine (row), nullptr) << id;
        EXPECT_TRUE ((rack.runningMask() >> row) & 1u) << id;
    }
}

} // namespace racktest
