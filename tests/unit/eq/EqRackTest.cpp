#include "BrelmEngine.h"
#include "OvProductDescriptor.h"
#include "Signals.h"

#include <gtest/gtest.h>

namespace
{
struct RackParams
{
    RackParams()
    {
        ov::buildProductDescriptor (d);
        for (const auto& s : d.params)
            values.push_back (s.def);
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

std::vector<float> runRack (brm::Engine& rack, RackParams& p, const std::vector<float>& in, int block = 512)
{
    std::vector<float> out;
    for (size_t off = 0; off < in.size(); off += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, in.size() - off);
        juce::AudioBuffer<float> b (2, n);
        b.copyFrom (0, 0, in.data() + off, n);
        b.copyFrom (1, 0, in.data() + off, n);
        ov::HostInfo h;
        rack.process (b, p.values.data(), &h);
        EXPECT_EQ (testsig::badSamples (b), 0);
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + n);
    }
    return out;
}
} // namespace

TEST (EqInRack, DefaultChainRunsEqThenCompAndReportsBoth)
{
    brm::Engine rack;
    rack.prepare (48000.0, 512, 2);
    RackParams p;
    rack.update (p.values.data());
    const uint32_t mask = rack.runningMask();
    EXPECT_TRUE ((mask >> rack.moduleIndex ("eq")) & 1u);
    EXPECT_TRUE ((mask >> rack.moduleIndex ("comp")) & 1u);

    const auto out = runRack (rack, p, testsig::noise (48000, 0.5f, 4));
    rack.idle (p.values.data());
    double energy = 0.0;
    for (float y : out)
        energy += (double) y * y;
    EXPECT_GT (energy, 0.0);

    auto obj = std::make_unique<juce::DynamicObject>();
    rack.report (obj.get());
    const juce::var r (obj.release());
    const auto mods = r["mods"];
    ASSERT_TRUE (mods.hasProperty ("eq"));
    ASSERT_TRUE (mods.hasProperty ("comp"));
    EXPECT_EQ (mods["eq"]["spec"].size(), 60);
    EXPECT_EQ (mods["eq"]["bands"].size(), 60);
    EXPECT_TRUE ((bool) mods["comp"]["live"]);
    EXPECT_EQ ((double) mods["comp"]["sr"], 48000.0);
    EXPECT_GT (mods["comp"]["post"].size(), 0);
    EXPECT_LE (mods["comp"]["post"].size(), 48);
}

TEST (EqInRack, BypassCrossfadesAroundTheRunningEq)
{
    brm::Engine rack (48000.0, 512, 2, { "eq" });
    rack.prepare (48000.0, 512, 2);
    RackParams p;
    p["eq_lmgain"] = 12.0f;
    p["eq_lmfreq"] = 1000.0f;
    const auto in = testsig::sine (1000.0, 48000.0, 48000, 0.25);
    auto out = runRack (rack, p, std::vector<float> (in.begin(), in.begin() + 24000));
    EXPECT_NEAR (testsig::toDb (testsig::rms (out.data() + 12000, 12000) / testsig::rms (in.data() + 12000, 12000)), 12.0, 0.02);

    p["eq_bypass"] = 1.0f;
    const auto rest = runRack (rack, p, std::vector<float> (in.begin() + 24000, in.end()));
    // 20 ms later the output is the input itself.
    for (size_t i = 960 + 512; i < rest.size(); ++i)
        ASSERT_NEAR (rest[i], in[24000 + i], 1e-6) << i;
    EXPECT_EQ (rack.latency(), 0);
}
