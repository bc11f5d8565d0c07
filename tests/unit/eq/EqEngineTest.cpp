/*
 * Measures the EQ from outside by sending sines, noise and broken values through process and
 * comparing the output with known gains, with the input or with a second engine. Filter state and
 * parameter glides live on in an engine between blocks, so each measurement prepares a new one. A
 * test that wants to see a transition calls run twice on the same engine with changed parameters.
 */
#include "Signals.h"
#include "tone/EqEngine.h"
#include "tone/EqLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Params = std::vector<float>;

// The values stand in layout order, so the index constants of the layout address them directly.
Params defaults()
{
    Params p;
    for (const auto& spec : quarl::fullLayout())
        p.push_back (spec.def);
    return p;
}

/** Runs a mono signal through a prepared EQ as stereo blocks; returns the left output. */
std::vector<float> run (quarl::Engine& eq, const std::vector<float>& in, const Params& p, int block = 512)
{
    // process works in place on a block's copy, and each result goes back to the offset its input
    // came from. The last block may be shorter than the others.
    std::vector<float> out (in.size());
    for (size_t off = 0; off < in.size(); off += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, in.size() - off);
        juce::AudioBuffer<float> b (2, n);
        b.copyFrom (0, 0, in.data() + off, n);
        b.copyFrom (1, 0, in.data() + off, n);
        eq.process (b, p.data(), nullptr);
        std::copy (b.getReadPointer (0), b.getReadPointer (0) + n, out.begin() + (long) off);
    }
    return out;
}

/** The EQ's gain in dB at f: a sine settles for half a second, then one second is measured
    (a whole number of periods for integer frequencies at 48 kHz). */
double gainAt (const Params& p, double f, double rate = 48000.0)
{
    quarl::Engine eq;
    eq.prepare (rate, 512, 2);
    // At 48 kHz this skips 24000 samples, so glides and filter ringing are over, and measures the
    // next 48000.
    const int settle = (int) (rate / 2), measure = (int) rate;
    const auto in = testsig::sine (f, rate, settle + measure, 0.5);
    const auto out = run (eq, in, p);
    // Input and output are measured over the same stretch, so the sine's own level cancels out and
    // an unchanged signal reads 0 dB.
    return testsig::toDb (testsig::rms (out.data() + settle, measure) / testsig::rms (in.data() + settle, measure));
}

// The second difference is small for a smooth curve and large at a corner or jump: 0, 0, 0.1 gives
// 0.1. It needs two earlier samples, so the start is at least 2; a later start reads back across
// its own boundary.
double maxSecondDifference (const std::vector<float>& y, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = std::max<size_t> (from, 2); i < to; ++i)
        m = std::max (m, std::abs ((double) y[i] - 2.0 * y[i - 1] + y[i - 2]));
    return m;
}
} // namespace

TEST (EqEngine, FlatSettingsPassTheInput)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        quarl::Engine eq;
        eq.prepare (rate, 512, 2);
        const auto in = testsig::noise (20000, 0.9f);
        // Blocks of 333 samples are no multiple of the engine's 32-sample sub-blocks, so each one
        // ends inside a sub-block.
        const auto out = run (eq, in, defaults(), 333);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (out[i], in[i], 1e-6) << rate << " @" << i;
    }
}

TEST (EqEngine, ResponsesOfTheSections)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, float>> set;
        double freq, wantDb, tol;
    };
    using namespace quarl;
    // The cuts follow Butterworth curves: half power, -3.01 dB, at the corner for either slope. An
    // octave below, the 24 dB cut gives 10 log10 (1 + 2^8) = 24.1 dB and the 12 dB cut 10 log10 (1
    // + 2^4) = 12.3 dB of loss. The high cut loses 24.4 dB an octave above, as a digital low pass
    // falls a little faster towards half the rate. The last row shows the output gain being
    // limited to 18 dB.
    const Case cases[] = {
        { "low cut 24 at fc", { { lconIndex, 1 }, { lcfreqIndex, 100 }, { lcslopeIndex, 1 } }, 100, -3.01, 0.02 },
        { "low cut 24 octave below", { { lconIndex, 1 }, { lcfreqIndex, 100 }, { lcslopeIndex, 1 } }, 50, -24.1, 0.05 },
        { "low cut 24 two octaves below", { { lconIndex, 1 }, { lcfreqIndex, 100 }, { lcslopeIndex, 1 } }, 25, -48.2, 0.05 },
        { "low cut 12 at fc", { { lconIndex, 1 }, { lcfreqIndex, 100 }, { lcslopeIndex, 0 } }, 100, -3.01, 0.02 },
        { "low cut 12 octave below", { { lconIndex, 1 }, { lcfreqIndex, 100 }, { lcslopeIndex, 0 } }, 50, -12.3, 0.02 },
        { "low cut passes the top", { { lconIndex, 1 }, { lcfreqIndex, 100 }, { lcslopeIndex, 1 } }, 5000, 0.0, 0.01 },
        { "peak +12 at 1k", { { lmgainIndex, 12 }, { lmfreqIndex, 1000 }, { lmqIndex, 1 } }, 1000, 12.0, 0.01 },
        { "high mid peak -9 at 3k", { { hmgainIndex, -9 }, { hmfreqIndex, 3000 }, { hmqIndex, 2 } }, 3000, -9.0, 0.01 },
        { "low shelf +6 far below", { { lsgainIndex, 6 }, { lsfreqIndex, 200 } }, 20, 6.0, 0.1 },
        { "high shelf -6 far above", { { hsgainIndex, -6 }, { hsfreqIndex, 2000 } }, 20000, -6.0, 0.1 },
        { "high cut at fc", { { hconIndex, 1 }, { hcfreqIndex, 4000 } }, 4000, -3.01, 0.02 },
        { "high cut octave above", { { hconIndex, 1 }, { hcfreqIndex, 1500 } }, 3000, -24.4, 0.1 },
        { "output +18 when asked for 30", { { outputIndex, 30 } }, 1000, 18.0, 0.01 },
    };
    for (const auto& c : cases)
    {
        auto p = defaults();
        for (auto [index, value] : c.set)
            p[(size_t) index] = value;
        // gainAt prepares its own engine, so no case inherits state from the one before.
        EXPECT_NEAR (gainAt (p, c.freq), c.wantDb, c.tol) << c.what;
    }
}

TEST (EqEngine, HighCutAboveItsLimitLeavesTheSignalAlone)
{
    // 22 kHz is above 0.45 x fs at both rates: the cut stays off.
    for (double rate : { 44100.0, 48000.0 })
    {
        // The limits are 19845 Hz at 44.1 kHz and 21600 Hz at 48 kHz. The cut is not moved down to
        // its limit but left out, so the output has to equal the input.
        auto p = defaults();
        p[quarl::hconIndex] = 1.0f;
        p[quarl::hcfreqIndex] = 22000.0f;
        quarl::Engine eq;
        eq.prepare (rate, 512, 2);
        const auto in = testsig::noise (10000, 0.7f, 5);
        const auto out = run (eq, in, p);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (out[i], in[i], 1e-6) << rate << " @" << i;
    }
}

TEST (EqEngine, NonFiniteParametersFallBackToTheDefaults)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    const auto in = testsig::noise (8000, 0.5f, 9);
    for (float b : bad)
    {
        // Every number broken, with both cuts on so that the frequency fallbacks matter.
        auto p = Params (quarl::paramCount, b);
        // Set after the fill, since a NaN would leave both cuts off and hide what their
        // frequencies fall back to.
        p[quarl::lconIndex] = p[quarl::hconIndex] = 1.0f;
        auto ref = defaults();
        ref[quarl::lconIndex] = ref[quarl::hconIndex] = 1.0f;
        // Only plus infinity is above 0.5; a NaN compares false, so it switches to the gentler
        // slope just as minus infinity does.
        ref[quarl::lcslopeIndex] = b > 0.5f ? 1.0f : 0.0f; // a toggle is on above 0.5, whatever else it is

        quarl::Engine broken, reference;
        broken.prepare (48000.0, 512, 2);
        reference.prepare (48000.0, 512, 2);
        const auto outBroken = run (broken, in, p);
        const auto outRef = run (reference, in, ref);
        // Both engines must end up with identical settings, so the outputs match exactly. A NaN in
        // the output would fail too, as it equals nothing.
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (outBroken[i], outRef[i]) << b << " @" << i;
    }
}

// The finite 5000 is also replaced by zero, not limited to a smaller value. With the peak
// boosting, a single bad sample that reached the filter would ring on in its state, so the whole
// output is checked for exact zeros.
TEST (EqEngine, BrokenInputSamplesAreSilence)
{
    quarl::Engine eq;
    eq.prepare (48000.0, 512, 2);
    std::vector<float> in (4096, 0.0f);
    in[100] = std::numeric_limits<float>::quiet_NaN();
    in[200] = 5000.0f;
    in[300] = std::numeric_limits<float>::infinity();
    auto p = defaults();
    p[quarl::lmgainIndex] = 12.0f;
    const auto out = run (eq, in, p);
    for (float y : out)
        ASSERT_EQ (y, 0.0f);
}

TEST (EqEngine, ControlMovesGlideWithoutClicks)
{
    struct Case
    {
        const char* what;
        int index;
        float before, after;
    };
    using namespace quarl;
    const Case cases[] = {
        { "high cut switched on", hconIndex, 0, 1 },
        { "high cut switched off", hconIndex, 1, 0 },
        { "low cut switched on", lconIndex, 0, 1 },
        { "low cut slope 12 to 24", lcslopeIndex, 0, 1 },
        { "peak gain jump", lmgainIndex, -15, 15 },
        { "peak frequency jump", lmfreqIndex, 80, 2500 },
        { "output jump", outputIndex, -18, 18 },
    };
    constexpr int rate = 48000, half = 24000;
    const auto in = testsig::sine (700.0, rate, 2 * half, 0.5);
    for (const auto& c : cases)
    {
        auto p = defaults();
        // The cuts and the peak are set around the 700 Hz test tone so that switching or boosting
        // them really changes it.
        p[lcfreqIndex] = 500.0f;
        // A change of slope has an effect only while the low cut is on.
        p[lconIndex] = c.index == lcslopeIndex ? 1.0f : p[lconIndex];
        p[hcfreqIndex] = 1500.0f;
        p[lmfreqIndex] = 700.0f;
        // Written last so that the case wins over the common settings: the peak frequency row
        // starts at 80, not at 700.
        p[(size_t) c.index] = c.before;

        quarl::Engine eq;
        eq.prepare (rate, 512, 2);
        std::vector<float> first (in.begin(), in.begin() + half), second (in.begin() + half, in.end());
        auto out = run (eq, first, p);
        p[(size_t) c.index] = c.after;
        // The same engine carries on with the second half, so the new value meets the filter state
        // and the glides left by the first.
        const auto rest = run (eq, second, p);
        out.insert (out.end(), rest.begin(), rest.end());

        // A smooth change bends the sine no harder than the louder of its two steady states.
        const double steady = std::max (maxSecondDifference (out, half - 4800, half),
                                        maxSecondDifference (out, out.size() - 4800, out.size()));
        // These are the 4800 samples, or 100 ms, after the change. The first differences reach
        // back into the first half, so a jump at the join itself is caught.
        const double during = maxSecondDifference (out, half, half + 4800);
        EXPECT_LE (during, 1.25 * steady) << c.what;
    }
}

TEST (EqEngine, MonoBlockAndIgnoredBypass)
{
    auto p = defaults();
    p[quarl::lmgainIndex] = 12.0f;
    p[quarl::lmfreqIndex] = 1000.0f;
    p[quarl::bypassIndex] = 1.0f; // the rack crossfades; the engine still boosts
    EXPECT_NEAR (gainAt (p, 1000.0), 12.0, 0.01);

    quarl::Engine eq;
    // Prepared for one channel but given two: only the first is filtered. The single block of
    // 48000 samples is also far longer than the 512 named here.
    eq.prepare (48000.0, 512, 1);
    const auto in = testsig::sine (1000.0, 48000.0, 48000, 0.25);
    juce::AudioBuffer<float> b (2, 48000);
    b.copyFrom (0, 0, in.data(), 48000);
    b.copyFrom (1, 0, in.data(), 48000);
    eq.process (b, p.data(), nullptr);
    // The first half second is left out while the filter settles.
    EXPECT_NEAR (testsig::toDb (testsig::rms (b.getReadPointer (0, 24000), 24000) / testsig::rms (in.data() + 24000, 24000)), 12.0, 0.01);
    // Exact equality, because the second channel is not processed at all.
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (b.getSample (1, i), in[(size_t) i]) << "a mono EQ leaves the second channel alone";
}
