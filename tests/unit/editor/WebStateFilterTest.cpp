// The editor's updates to the page from a running processor: repeats the page has already heard
// are held back in silence, every update that carries sound goes out.

#include "OvPageProtocol.h"
#include "OvShellProcessor.h"
#include "OvWebStateFilter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The editor's window as the editor sends through it: the filter in front of the page.
struct FilteredWindow : ov::PageProtocol::Window
{
    bool hasPage() const override { return true; }
    double fitScale() const override { return 1.0; }
    double visibleFraction() const override { return 1.0; }
    void resizeToScale (double) override {}
    bool emitState (const juce::var& state) override
    {
        return filter.send (state, [this] (const juce::var& s)
                            {
                                tried.push_back (tick);
                                if (hears)
                                    heard.push_back (tick);
                                return hears;
                            });
    }

    ov::WebStateFilter filter;
    bool hears = true;
    int tick = 0;
    std::vector<int> tried;
    std::vector<int> heard; // the ticks whose update reached the page
};

class Updates : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256, blocksPerTick = 6; // about the editor's 33 ms

    void SetUp() override
    {
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        protocol.handle (juce::JSON::parse (R"({"t":"ready"})"));
        run (0.0, 60, false); // two seconds: the default chain settles
        window.heard.clear();
    }

    // `ticks` editor ticks, each after six blocks of a 440 Hz sine of the given amplitude (0:
    // silence); the raw states of the last ones, when asked.
    void run (double amplitude, int ticks, bool keepRaw = true)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int t = 0; t < ticks; ++t)
        {
            for (int b = 0; b < blocksPerTick; ++b, phase += block)
            {
                for (int i = 0; i < block; ++i)
                {
                    const auto x = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) (phase + i) / rate));
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x);
                }
                processor.processBlock (buffer, midi);
            }
            ++window.tick;
            if (keepRaw)
                raw.add (juce::JSON::toString (protocol.buildState (false), true));
            protocol.tick();
        }
    }

    ov::ShellProcessor processor;
    FilteredWindow window;
    ov::PageProtocol protocol { processor, window };
    juce::StringArray raw;
    long phase = 0;
};

TEST_F (Updates, SilenceRepeatsAreHeldBackAndOneGoesOutEverySixTicks)
{
    const int first = window.tick + 1;
    run (0.0, 60);
    ASSERT_EQ (window.heard.size(), 10u);
    for (size_t i = 1; i < window.heard.size(); ++i)
        EXPECT_EQ (window.heard[i] - window.heard[i - 1], ov::WebStateFilter::keepAliveTicks);
    EXPECT_LT (window.heard.front() - first, ov::WebStateFilter::keepAliveTicks);
    // Held back although the engines' own bookkeeping differs from one report to the next.
    raw.removeDuplicates (false);
    EXPECT_GT (raw.size(), 1);
}

TEST_F (Updates, SoundAndChangesGoOutAtOnce)
{
    // Every update with sound in it, loud or quiet.
    for (const double amplitude : { 0.001, 0.5 })
    {
        window.heard.clear();
        run (amplitude, 30, false);
        EXPECT_EQ (window.heard.size(), 30u) << amplitude;
    }

    // The reverb's tail goes on being sent until the engines rest, some ten seconds on.
    run (0.0, 30, false);
    EXPECT_EQ (window.heard.size(), 60u);
    // In silence again, a knob turned goes out on the next tick.
    run (0.0, 330, false);
    window.heard.clear();
    run (0.0, 2, false);
    ASSERT_LE (window.heard.size(), 1u);
    const size_t before = window.heard.size();
    protocol.handle (juce::JSON::parse (R"({"t":"set","id":"out","v":-3})"));
    run (0.0, 1, false);
    ASSERT_EQ (window.heard.size(), before + 1);
    EXPECT_EQ (window.heard.back(), window.tick);
}

TEST_F (Updates, AnUpdateThePageMissedIsTriedAgainUntilItHears)
{
    run (0.0, 12, false);
    window.hears = false; // hidden
    window.tried.clear();
    run (0.0, 12, false);
    // The first try is due by the keep-alive at the latest; once one failed, every tick tries.
    ASSERT_FALSE (window.tried.empty());
    EXPECT_EQ ((int) window.tried.size(), window.tick - window.tried.front() + 1);
    window.hears = true;
    window.heard.clear();
    run (0.0, 1, false);
    EXPECT_EQ (window.heard.size(), 1u);
}

} // namespace
