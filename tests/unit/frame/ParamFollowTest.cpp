// Values that are worked out once and kept while the parameters stand still must follow every
// change: the lite map, the frame's count of parameter changes, and the engines that keep their
// read values by it (or, the compressor, by the values' bits).

#include "tone/AfilterEngine.h"
#include "tone/AfilterLayout.h"
#include "dynamics/GateEngine.h"
#include "dynamics/GateLayout.h"
#include "dynamics/LimitEngine.h"
#include "dynamics/LimitLayout.h"
#include "OvLiteEngine.h"
#include "dynamics/CompEngine.h"
#include "dynamics/CompLayout.h"
#include "tone/SatEngine.h"
#include "tone/SatLayout.h"
#include "space/DenoiseEngine.h"
#include "space/DenoiseLayout.h"
#include "Signals.h"
#include "TestEngines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{
/** A full engine that keeps the first two values of every block it is handed. */
class SeenEngine : public ov::Engine
{
public:
    std::vector<std::pair<float, float>> seen;
    void prepare (double, int, int) override {}
    void process (juce::AudioBuffer<float>&, const float* p, const ov::HostInfo*) override { seen.push_back ({ p[0], p[1] }); }
    void report (juce::DynamicObject*) override {}
    void message (const juce::var&) override {}
};

/** A frame engine that notes the frame's count and the first value at every chunk. */
class SerialFx : public testeng::DelayFx
{
public:
    std::vector<std::pair<uint64_t, float>> seen;

protected:
    void run (double* left, double* right, int n) override
    {
        seen.push_back ({ paramsSerial(), params[0] });
        DelayFx::run (left, right, n);
    }
};

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
} // namespace

TEST (ParamFollow, LiteEngineHandsOnEveryChangeAndOnlyMapsAgainOnOne)
{
    const std::vector<ov::ParamSpec> full = { ov::ParamSpec::number ("a", "A", -10.0f, 10.0f, 1.0f),
                                              ov::ParamSpec::number ("b", "B", -10.0f, 10.0f, 2.0f) };
    int maps = 0;
    ov::LiteMap map (full);
    map.add (0, [&maps] (float v, float* f) { ++maps; f[1] = v; });
    auto owned = std::make_unique<SeenEngine>();
    auto* seen = owned.get();
    ov::LiteEngine lite (map, std::move (owned));
    lite.prepare (48000.0, 64, 2);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = { 3.0f, 3.0f, -4.0f, -4.0f, nan, nan, 3.0f, -0.0f, 0.0f };
    juce::AudioBuffer<float> b (2, 64);
    for (float v : values)
        lite.process (b, &v, nullptr);

    ASSERT_EQ (seen->seen.size(), std::size (values));
    for (size_t i = 0; i < std::size (values); ++i)
    {
        EXPECT_EQ (seen->seen[i].first, 1.0f) << i; // the full default stands
        EXPECT_TRUE (sameBits (seen->seen[i].second, values[i])) << i;
    }
    // Mapped on the first block and on each that brought other bits: 3, -4, NaN, 3, -0, 0.
    EXPECT_EQ (maps, 6);
}

TEST (ParamFollow, FrameCountMovesOnChangeUpdateAndPrepareOnly)
{
    SerialFx fx;
    fx.prepare (48000.0, 128, 2);
    std::vector<float> p { 0.0f, 100.0f, 0.0f, 0.0f };
    juce::AudioBuffer<float> b (2, 256); // two chunks a block
    const auto block = [&] { b.clear(); fx.process (b, p.data(), nullptr); };

    block();
    block();
    p[0] = 7.0f;
    block();
    fx.update (p.data());
    block(); // the same values as before update
    fx.prepare (48000.0, 128, 2);
    block();

    ASSERT_EQ (fx.seen.size(), 10u);
    for (size_t i = 0; i < fx.seen.size(); i += 2)
        EXPECT_EQ (fx.seen[i].first, fx.seen[i + 1].first) << "chunks of one block share the count, " << i;
    EXPECT_EQ (fx.seen[0].first, fx.seen[2].first) << "unchanged values keep the count";
    EXPECT_NE (fx.seen[2].first, fx.seen[4].first) << "a changed value moves it";
    EXPECT_NE (fx.seen[4].first, fx.seen[6].first) << "update moves it";
    EXPECT_NE (fx.seen[6].first, fx.seen[8].first) << "prepare moves it";
    EXPECT_EQ (fx.seen[4].second, 7.0f);
    EXPECT_EQ (fx.seen[6].second, 7.0f);
}

namespace
{
struct FollowCase
{
    const char* name;
    std::function<std::unique_ptr<ov::Engine>()> make;
    std::vector<ov::ParamSpec> layout;
    int index;     ///< the value moved after the first blocks
    float to;      ///< where it moves to
};

/** The output of the engine on noise, blocks of 64, with the value moved after `moveAt` blocks. */
std::vector<float> render (const FollowCase& c, int moveAt, int blocks)
{
    auto e = c.make();
    e->prepare (48000.0, 64, 2);
    auto p = ov::defaultsOf (c.layout);
    e->update (p.data());
    const auto in = testsig::noise (64 * blocks, 0.7f, 3);
    std::vector<float> out;
    juce::AudioBuffer<float> b (2, 64);
    ov::HostInfo host;
    for (int k = 0; k < blocks; ++k)
    {
        if (k == moveAt)
            p[(size_t) c.index] = c.to;
        b.copyFrom (0, 0, in.data() + 64 * k, 64);
        b.copyFrom (1, 0, in.data() + 64 * k, 64);
        e->process (b, p.data(), &host);
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + 64);
    }
    return out;
}
} // namespace

TEST (ParamFollow, EnginesHearAValueMovedWhileTheyRun)
{
    // A value read once and kept would leave the output as if it had never moved; read afresh it
    // is the engine's output with the value moved (the same as an engine run the same way again).
    const FollowCase cases[] = {
        { "compressor threshold", [] { return std::make_unique<comp::Engine>(); }, comp::fullLayout(), comp::thrIndex, -40.0f },
        { "gate mode", [] { return std::make_unique<gate::Engine>(); }, gate::fullLayout(), gate::modeIndex, 2.0f },
        { "limiter ceiling", [] { return std::make_unique<limit::Engine>(); }, limit::fullLayout(), limit::ceilingIndex, -12.0f },
        { "saturator drive", [] { return std::make_unique<sat::Engine>(); }, sat::fullLayout(), sat::driveIndex, 24.0f },
        { "auto filter frequency", [] { return std::make_unique<afilter::Engine>(); }, afilter::fullLayout(), afilter::freqIndex, 300.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Long enough for the gate's hold and release to have passed.
        const auto still = render (c, 1000, 120);
        const auto moved = render (c, 20, 120);
        ASSERT_EQ (still.size(), moved.size());
        EXPECT_EQ (std::vector<float> (still.begin(), still.begin() + 20 * 64), std::vector<float> (moved.begin(), moved.begin() + 20 * 64));
        const double late = testsig::rms (moved.data() + 100 * 64, 20 * 64) - testsig::rms (still.data() + 100 * 64, 20 * 64);
        EXPECT_GT (std::abs (late), 1e-3) << "the moved value changed nothing";
        EXPECT_EQ (moved, render (c, 20, 120));
    }
}

TEST (ParamFollow, TheDenoiserHearsAMovedValueInWhatItWorksOutFromIt)
{
    // The floor's threshold, its smoothing and the gains' release are worked out from the values
    // once and kept while they stand; the noise floor takes a second or so to be found, so the
    // values move after that and the output is compared well after the move.
    const FollowCase cases[] = {
        { "threshold", [] { return std::make_unique<denoise::Engine>(); }, denoise::fullLayout(), denoise::thresholdIndex, 16.0f },
        { "smoothing", [] { return std::make_unique<denoise::Engine>(); }, denoise::fullLayout(), denoise::smoothingIndex, 0.0f },
        { "release", [] { return std::make_unique<denoise::Engine>(); }, denoise::fullLayout(), denoise::releaseIndex, 0.0f },
    };
    constexpr int blocks = 2250, moveAt = 1125, span = 600; // 3 s in blocks of 64, moved half-way
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto still = render (c, blocks + 1, blocks);
        const auto moved = render (c, moveAt, blocks);
        ASSERT_EQ (still.size(), moved.size());
        EXPECT_TRUE (std::equal (still.begin(), still.begin() + moveAt * 64, moved.begin()));
        float most = 0.0f;
        for (size_t i = (size_t) (blocks - span) * 64; i < moved.size(); ++i)
            most = std::max (most, std::abs (moved[i] - still[i]));
        EXPECT_GT (most, 1e-4f) << "the moved value changed nothing";
    }
}
