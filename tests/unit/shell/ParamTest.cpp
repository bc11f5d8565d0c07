/*
 * Checks how ParamSpec turns a parameter between its forms: the plain value the engine gets, the
 * 0..1 value a host stores and the text a user reads or types. It starts with how specs are built
 * and scaled, goes on to the conversions, and ends with reading a whole layout at once. The tests
 * build their own data and share no state, so their order does not matter.
 */
#include "OvParam.h"
#include "SameParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using ov::ParamSpec;

// A logarithmic curve needs a minimum above zero and a range of some width. So 20 to 20000 Hz is
// logarithmic, with the spaces around the unit ignored, while 0 to 20000 Hz and 3 to 3 Hz fall
// back to linear. A logarithmic code set by hand is refused in the same way when the range starts
// at 0.
TEST (ParamSpec, ScaleModeFollowsUnitAndRange)
{
    struct Case { ParamSpec spec; int mode; };
    auto withScale = [] (ParamSpec p, int s) { p.scale = s; return p; };
    const Case cases[] = {
        { ParamSpec::number ("f", "F", 20, 20000, 1000, " Hz "), ParamSpec::logarithmic },
        { ParamSpec::number ("f", "F", 0, 20000, 1000, "Hz"), ParamSpec::linear },
        { ParamSpec::number ("t", "T", 5, 4000, 100, "ms"), ParamSpec::time },
        { ParamSpec::number ("g", "G", -24, 24, 0, "dB"), ParamSpec::decibel },
        { ParamSpec::number ("m", "M", 0, 100, 50, "%"), ParamSpec::linear },
        { ParamSpec::number ("e", "E", 3, 3, 3, "Hz"), ParamSpec::linear },
        { withScale (ParamSpec::number ("b", "B", 0, 100, 100, "%"), ParamSpec::logarithmic), ParamSpec::linear },
        { ParamSpec::choice ("c", "C", { "a", "b", "c" }, 1), ParamSpec::linear },
        { ParamSpec::toggle ("x", "X", true), ParamSpec::linear },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.spec.scaleMode(), c.mode) << c.spec.id << " " << c.spec.unit;
}

TEST (ParamSpec, MakersFillKindRangeAndDefault)
{
    // The top of a choice is its last index, so three names give 2. One name would give 0 and an
    // empty range, so there the maximum is held at 1.
    const auto c3 = ParamSpec::choice ("c", "C", { "a", "b", "c" }, 1);
    EXPECT_EQ (c3.max, 2.0f);
    const auto c1 = ParamSpec::choice ("c", "C", { "only" }, 0);
    EXPECT_EQ (c1.max, 1.0f);
    EXPECT_EQ (ParamSpec::toggle ("t", "T", true).def, 1.0f);
}

TEST (ParamSpec, TableRowsMakeTheSpecsOfTheMakers)
{
    // Each kind of row, with and without the optional unit and scaling code, against the ParamSpec
    // its maker gives; the layout keeps the rows' order.
    const auto layout = ov::layoutOf ({
        { "g", "Gain", -24.0f, 24.0f, -3.0f, "dB" },
        { "q", "Q", 0.3f, 8.0f, 1.0f },
        { "f", "FREQ", 20.0f, 2000.0f, 120.0f, "Hz", ParamSpec::linear },
        { "m", "Mode", { "A", "B", "C" }, 2 },
        { "on", "On", true },
    });
    const ParamSpec expected[] = {
        ParamSpec::number ("g", "Gain", -24.0f, 24.0f, -3.0f, "dB"),
        ParamSpec::number ("q", "Q", 0.3f, 8.0f, 1.0f),
        ov::scaled (ParamSpec::number ("f", "FREQ", 20.0f, 2000.0f, 120.0f, "Hz"), ParamSpec::linear),
        ParamSpec::choice ("m", "Mode", { "A", "B", "C" }, 2),
        ParamSpec::toggle ("on", "On", true),
    };
    ASSERT_EQ (layout.size(), std::size (expected));
    for (size_t i = 0; i < layout.size(); ++i)
    {
        SCOPED_TRACE (expected[i].id.toStdString());
        testsig::expectSameParameter (layout[i], expected[i]);
    }
}

TEST (ParamSpec, NormalisedCurves)
{
    const auto logSpec = ParamSpec::number ("f", "F", 20, 20000, 1000, "Hz");
    // Half-way on a logarithmic curve is the geometric mean of the ends: sqrt(20 * 20000) is about
    // 632.456, the value the inverse is tried with next.
    EXPECT_NEAR (logSpec.fromNormalised (0.5f), std::sqrt (20.0f * 20000.0f), 0.05f);
    EXPECT_NEAR (logSpec.toNormalised (632.456f), 0.5f, 1e-5f);

    const auto square = ParamSpec::number ("t", "T", 0, 500, 0, "ms");
    EXPECT_NEAR (square.fromNormalised (0.5f), 125.0f, 1e-4f); // half-way is a quarter of the range
    const auto logTime = ParamSpec::number ("t", "T", 5, 4000, 100, "ms");
    EXPECT_NEAR (logTime.fromNormalised (logTime.toNormalised (100.0f)), 100.0f, 1e-3f);

    // With equal ends the position would be 0 divided by 0; it is defined as 0.
    const auto flat = ParamSpec::number ("e", "E", 3, 3, 3, "");
    EXPECT_EQ (flat.toNormalised (3.0f), 0.0f);
    // Out-of-range and non-finite input stays inside the range.
    EXPECT_EQ (logSpec.fromNormalised (2.0f), 20000.0f);
    EXPECT_TRUE (std::isfinite (logSpec.fromNormalised (std::numeric_limits<float>::quiet_NaN())));
}

TEST (ParamSpec, ValueToText)
{
    // Decimals shrink as the magnitude grows, to about three digits in all: 0.25 has two, 12.5 has
    // one, and from 100 on there are none, so the tie 100.5 reads 100. The sign does not count as
    // a digit, and the unit is left out.
    const auto p = ParamSpec::number ("g", "G", -2000, 2000, 0, "dB");
    const std::pair<float, const char*> cases[] = {
        { 1250.0f, "1250" }, { -100.0f, "-100" }, { 12.5f, "12.5" }, { 0.25f, "0.25" }, { -3.0f, "-3.00" }, { 100.5f, "100" },
    };
    for (const auto& [v, text] : cases)
        EXPECT_EQ (p.valueToText (v), juce::String (text)) << v;
}

TEST (ParamSpec, TextToValue)
{
    const auto sec = ParamSpec::number ("s", "S", 0, 10, 1, "s");
    const auto ms = ParamSpec::number ("m", "M", 0, 5000, 10, "ms");
    const auto db = ParamSpec::number ("d", "D", -24, 24, -3, "dB");
    const auto hz = ParamSpec::number ("f", "F", 20, 20000, 1000, "Hz");
    struct Case { const ParamSpec& spec; const char* text; float value; };
    // The number is scaled from the typed unit to the spec's own, then clamped: 250ms on the
    // seconds spec is 250 / 1000 = 0.25, and 3k on the dB spec is 3000, cut to the maximum 24.
    // Text with no number reads as 0, not as the default -3.
    const Case cases[] = {
        { sec, "250ms", 0.25f }, { ms, "2 s", 2000.0f }, { ms, "1.5 sec", 1500.0f }, { db, "3k", 24.0f },
        { hz, "1.5k", 1500.0f }, { db, "  -6.5 dB ", -6.5f }, { db, "abc", 0.0f }, { hz, "5", 20.0f },
        // Text naming a non-finite number gives the default, never NaN.
        { db, "nan", -3.0f }, { db, "-inf", -3.0f }, { hz, "inf", 1000.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.spec.textToValue (c.text), c.value) << c.text;
}

TEST (ParamSpec, RepairUtf8)
{
    // The two UTF-8 bytes of the micro sign, each read as a character of its own. Joined again,
    // the low five bits of 0xC2 shifted up by six give 128 and the low six bits of 0xB5 give 53:
    // 181, which is 0xB5.
    const juce::juce_wchar mojibake[] = { 0xC2, 0xB5, 's', 0 };
    const juce::juce_wchar micro[] = { 0xB5, 's', 0 };
    EXPECT_EQ (ov::repairUtf8 (juce::String (juce::CharPointer_UTF32 (mojibake))), juce::String (juce::CharPointer_UTF32 (micro)));
    // A 0xB5 with no lead byte before it is not a UTF-8 sequence, so text that is already right
    // must pass unchanged.
    const auto lone = juce::String (juce::CharPointer_UTF32 (micro));
    EXPECT_EQ (ov::repairUtf8 (lone), lone);
    EXPECT_EQ (ov::repairUtf8 ("plain"), juce::String ("plain"));
}

TEST (ParamSpec, ValuesSurviveTheTripThroughNormalisedForm)
{
    // A host stores a normalised value; the plain value it stands for must map back onto the same
    // normalised value, or a restored state would save different bytes.
    const ParamSpec specs[] = { ParamSpec::number ("f", "F", 20, 20000, 1000, "Hz"), ParamSpec::number ("t", "T", 0.01f, 2000, 10, "ms"),
                                ParamSpec::number ("s", "S", 0, 500, 0, "ms"), ParamSpec::number ("g", "G", -24, 24, 0, "dB") };
    juce::Random rng (3);
    for (const auto& spec : specs)
        for (int i = 0; i < 20000; ++i)
        {
            const float n = rng.nextFloat();
            const float v = spec.fromNormalised (n);
            ASSERT_EQ (spec.fromNormalised (spec.toNormalised (v)), v) << spec.id << " " << n;
        }
}

// A whole layout read at once gives, value by value, what one spec's own reading gives: the
// default for what is not finite, the range's ends for what lies past them (or the number as it
// comes, when the engine asks for that), and a range given the wrong way round left unclamped.
TEST (ParamSpec, SanitiseAllReadsEachValueAsItsSpecDoes)
{
    auto reversed = ParamSpec::number ("r", "R", 0, 10, 5);
    std::swap (reversed.min, reversed.max);
    const std::vector<ParamSpec> layout = {
        ParamSpec::number ("f", "F", 20, 20000, 1000, "Hz"), ParamSpec::number ("g", "G", -24, 24, 0, "dB"),
        ParamSpec::choice ("c", "C", { "a", "b", "c" }, 1), ParamSpec::toggle ("x", "X", true), reversed,
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = { std::nanf (""), inf, -inf, -1e30f, -25.0f, -24.0f, 0.0f, -0.0f, 0.4f, 1.6f, 3.0f, 12.0f, 1e30f };
    for (bool clamp : { true, false })
        for (float v : values)
        {
            // The output starts at -7, which is no expected result here, so an entry left
            // unwritten would show.
            std::vector<float> raw (layout.size(), v), out (layout.size(), -7.0f);
            ov::sanitiseAll (layout, raw.data(), out.data(), clamp);
            for (size_t i = 0; i < layout.size(); ++i)
            {
                // At -25 the dB spec wants its minimum -24 when clamping and -25 itself otherwise;
                // infinity wants the default 0 both ways.
                const float want = clamp ? layout[i].sanitise (v) : layout[i].orDefault (v);
                // Compared as bytes, because == takes 0 and -0 for equal and would hide a lost
                // sign.
                EXPECT_EQ (std::memcmp (&out[i], &want, sizeof want), 0)
                    << layout[i].id << " " << v << (clamp ? " clamped: " : " as it comes: ") << out[i] << " vs " << want;
            }
        }
}
