// The module registry and the module layouts behind it: row order, parameter lists, the lite maps
// that turn strip controls into full engine parameters, and the host parameter ids they produce.

#include "BrelmRegistry.h"
#include "OvLiteEngine.h"
#include "OvParam.h"
#include "SameParameter.h"

#include "dynamics/CompLayout.h"
#include "dynamics/DeessLayout.h"
#include "dynamics/GateLayout.h"
#include "dynamics/LimitLayout.h"
#include "space/DelayLayout.h"
#include "space/DenoiseLayout.h"
#include "space/FxboardLayout.h"
#include "space/VerbLayout.h"
#include "tone/AfilterLayout.h"
#include "tone/EqLayout.h"
#include "tone/SatLayout.h"
#include "tone/TapeLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

using ov::ParamSpec;

/** One module as its layout files describe it, with what the strip is meant to do with it. */
struct ModuleCase
{
    // Must match the registry row's id, since the cases are compared with the rows position by
    // position.
    std::string id;
    std::vector<ParamSpec> full;
    std::vector<ParamSpec> lite;
    std::shared_ptr<ov::LiteMap> map; // null for the EQ, which runs unwrapped
    int paramCount = 0;
    // -1 means that the module has no mix parameter. The out and bypass indices must be valid for
    // every module.
    int mixIndex = -1;
    int outIndex = -1;
    int bypassIndex = -1;
    std::vector<std::vector<int>> writes;      // per lite control, the full indices it drives
    // Index into the full layout and the value it is held at. No strip control reaches these
    // parameters.
    std::vector<std::pair<int, float>> pins;   // full values the strip fixes
};

template <typename Map>
std::shared_ptr<ov::LiteMap> share (Map m)
{
    // Moves the map to the heap so that a ModuleCase can hold null instead of a map. Copies of a
    // case share one map, which the tests only read.
    return std::make_shared<ov::LiteMap> (std::move (m));
}

// The modules in registry order, built afresh on each call. The writes and pins are written out by
// hand, so they check the lite maps independently instead of repeating them.
std::vector<ModuleCase> modules()
{
    std::vector<ModuleCase> m;
    // The writes follow the order of the strip: threshold, range, release and bypass drive full
    // parameters 0, 1, 4 and 17.
    m.push_back ({ "gate", gate::fullLayout(), gate::liteLayout(), share (gate::liteMap()),
                   gate::paramCount, gate::mixIndex, gate::outIndex, gate::bypassIndex,
                   { { 0 }, { 1 }, { 4 }, { 17 } }, { { 14, 0.0f }, { 15, 0.0f } } });
    m.push_back ({ "denoise", denoise::fullLayout(), denoise::liteLayout(), share (denoise::liteMap()),
                   denoise::paramCount, denoise::mixIndex, denoise::outIndex, denoise::bypassIndex,
                   { { 0 }, { 1 }, { 9 } }, { { 7, 1.0f }, { 8, 1.0f } } });
    // The EQ shows its parameters directly, so it has no map, writes or pins, and the map tests
    // skip it. It has no mix either.
    m.push_back ({ "eq", quarl::fullLayout(), quarl::layout(), nullptr,
                   quarl::paramCount, -1, quarl::outputIndex, quarl::bypassIndex, {}, {} });
    m.push_back ({ "comp", comp::fullLayout(), comp::liteLayout(), share (comp::liteMap()),
                   comp::paramCount, comp::mixIndex, comp::outIndex, comp::bypassIndex,
                   { { 0 }, { 1 }, { 2 }, { 3 }, { 11 }, { 15 } }, { { 12, 0.0f }, { 13, 1.0f }, { 14, 0.0f } } });
    m.push_back ({ "deess", deess::fullLayout(), deess::liteLayout(), share (deess::liteMap()),
                   deess::paramCount, deess::mixIndex, deess::outIndex, deess::bypassIndex,
                   { { 0 }, { 2 }, { 3 }, { 11 } }, { { 9, 1.0f }, { 10, 0.0f } } });
    m.push_back ({ "sat", sat::fullLayout(), sat::liteLayout(), share (sat::liteMap()),
                   sat::paramCount, sat::mixIndex, sat::outIndex, sat::bypassIndex,
                   { { 0 }, { 2 }, { 5 }, { 6 }, { 9 } }, { { 7, 0.0f }, { 8, 1.0f } } });
    // Age is the one strip control here that drives two full parameters, 3 and 4. Indices inside a
    // write list must ascend, because they are compared with a list collected in ascending order.
    m.push_back ({ "tape", tape::fullLayout(), tape::liteLayout(), share (tape::liteMap()),
                   tape::paramCount, tape::mixIndex, tape::outIndex, tape::bypassIndex,
                   { { 0 }, { 2 }, { 3, 4 }, { 7 }, { 22 } },
                   { { 16, 1.0f }, { 17, 0.0f }, { 18, 0.0f }, { 20, 1.0f } } });
    // Strip order needn't follow the full layout: the note control (div) goes to 17, while mix,
    // which comes after it, goes to 6.
    m.push_back ({ "afilter", afilter::fullLayout(), afilter::liteLayout(), share (afilter::liteMap()),
                   afilter::paramCount, afilter::mixIndex, afilter::outIndex, afilter::bypassIndex,
                   { { 0 }, { 1 }, { 3 }, { 17 }, { 6 }, { 20 } },
                   { { 14, 0.0f }, { 13, 0.0f }, { 15, 1.0f }, { 16, 0.0f }, { 18, 1.0f }, { 19, 0.0f } } });
    // The chorus, phaser and tremolo controls sit far apart in the full layout, so the list jumps
    // from 37 to 17 to 35. The last two, mix and bypass, go to 28 and 42.
    m.push_back ({ "fxboard", fxboard::fullLayout(), fxboard::liteLayout(), share (fxboard::liteMap()),
                   fxboard::paramCount, fxboard::mixIndex, fxboard::outIndex, fxboard::bypassIndex,
                   { { 37 }, { 17 }, { 35 }, { 8 }, { 39 }, { 22 }, { 28 }, { 42 } },
                   { { 34, 0.0f }, { 36, 0.0f }, { 38, 0.0f }, { 40, 0.0f }, { 41, 0.0f } } });
    m.push_back ({ "delay", delay::fullLayout(), delay::liteLayout(), share (delay::liteMap()),
                   delay::paramCount, delay::mixIndex, delay::outIndex, delay::bypassIndex,
                   { { 14 }, { 2 }, { 4 }, { 6 }, { 17 } }, { { 15, 1.0f }, { 12, 1.0f }, { 13, 0.0f } } });
    // Decay and size are swapped against the full layout: the first strip control writes index 2
    // and the second index 1.
    m.push_back ({ "verb", verb::fullLayout(), verb::liteLayout(), share (verb::liteMap()),
                   verb::paramCount, verb::mixIndex, verb::outIndex, verb::bypassIndex,
                   { { 2 }, { 1 }, { 3 }, { 6 }, { 14 } }, { { 12, 1.0f } } });
    m.push_back ({ "limit", limit::fullLayout(), limit::liteLayout(), share (limit::liteMap()),
                   limit::paramCount, limit::mixIndex, limit::outIndex, limit::bypassIndex,
                   { { 0 }, { 1 }, { 10 } }, { { 7, 0.0f }, { 9, 1.0f }, { 8, 1.0f } } });
    return m;
}

std::vector<float> applied (const ov::LiteMap& map, const std::vector<float>& lite)
{
    // Prefilled with a value far outside the expected ranges, so that an entry which apply() fails
    // to write stands out instead of passing as 0. The lite vector must hold a value for every
    // control the map reads, as apply() receives bare pointers without lengths.
    std::vector<float> full (map.fullDefaults.size(), -12345.0f);
    map.apply (lite.data(), full.data());
    return full;
}

// A time scale counts as logarithmic only if the range starts above 0, because a logarithm can't
// start at 0. Gate release, 5 to 4000 ms, does count.
bool shownLog (const ParamSpec& p)
{
    const auto mode = p.scaleMode();
    return mode == ParamSpec::logarithmic || (mode == ParamSpec::time && p.min > 0.0f);
}

juce::String u8 (const char* text)
{
    // States the encoding explicitly, because juce::String's plain char constructor is meant for
    // ASCII and these names hold bytes above 127.
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** A value in the parameter's range other than its default, for watching where a control lands. */
float movedValue (const ParamSpec& p)
{
    // Toggles flip. A choice goes to 0, or to 1 if it already defaults to 0, which is a valid
    // entry because each choice list has at least two.
    if (p.kind == ParamSpec::kindToggle)
        return p.def > 0.5f ? 0.0f : 1.0f;
    if (p.kind == ParamSpec::kindChoice)
        return p.def >= 1.0f ? 0.0f : 1.0f;
    // 37 % of the way up the range: a threshold from -80 to 0 moves to -50.4. If that happens to
    // be the default, 71 % is used, since an unmoved control would seem to drive nothing.
    const auto v = p.min + 0.37f * (p.max - p.min);
    return v == p.def ? p.min + 0.71f * (p.max - p.min) : v;
}

// -------------------------------------------------------------------------------------------------

TEST (RegistryRows, TwelveModulesInOrderWithTheirStripParameters)
{
    // The expected rows are spelled out as literals. Host parameter ids are built from the module
    // and parameter ids, so renaming or reordering one here changes what the host sees.
    struct Row
    {
        const char* id;
        const char* name;
        const char* world;
        bool handlesBypass;
        std::vector<const char*> params;
    };
    // The EQ is the one row that doesn't handle its own bypass.
    const std::vector<Row> expected {
        { "gate", "Gate", "Fog Portals", true, { "threshold", "range", "release", "bypass" } },
        { "denoise", "Denoise", "Hushed Downs", true, { "reduction", "threshold", "bypass" } },
        { "eq", "EQ", "Quarl", false,
          { "lcon", "lcfreq", "lcslope", "lsgain", "lsfreq", "lmgain", "lmfreq", "lmq", "hmgain", "hmfreq", "hmq",
            "hsgain", "hsfreq", "hcon", "hcfreq", "output", "bypass" } },
        { "comp", "Comp", "Ice Sheets", true, { "thr", "ratio", "att", "rel", "out", "bypass" } },
        { "deess", "Deess", "Murmur Groves", true, { "freq", "thr", "range", "bypass" } },
        { "sat", "Saturator", "Fire Mountains", true, { "drive", "tone", "mix", "out", "bypass" } },
        { "tape", "Tape", "Mercury Streams", true, { "input", "sat", "age", "out", "bypass" } },
        { "afilter", "Auto Filter", "Ebb Locks", true, { "freq", "res", "depth", "div", "mix", "bypass" } },
        { "fxboard", "FX Board", "Blossom Meadows", true,
          { "chOn", "chMix", "phOn", "phMix", "trOn", "trDepth", "mix", "bypass" } },
        { "delay", "Delay", "Rock Bridges", true, { "div", "feedback", "highcut", "mix", "bypass" } },
        { "verb", "Verb", "Ghost Dells", true, { "decay", "size", "damping", "mix", "bypass" } },
        { "limit", "Limit", "Storm Summits", true, { "gain", "ceiling", "bypass" } },
    };

    const auto rows = brm::moduleRegistry();
    // The loop indexes both lists by the same r, so unequal lengths must end the test here.
    ASSERT_EQ (rows.size(), expected.size());

    std::set<std::string> ids;
    size_t total = 0;
    for (size_t r = 0; r < rows.size(); ++r)
    {
        SCOPED_TRACE (expected[r].id);
        EXPECT_STREQ (rows[r].id, expected[r].id);
        EXPECT_STREQ (rows[r].name, expected[r].name);
        EXPECT_STREQ (rows[r].world, expected[r].world);
        EXPECT_EQ (rows[r].handlesBypass, expected[r].handlesBypass);
        ids.insert (rows[r].id);

        ASSERT_EQ (rows[r].params.size(), expected[r].params.size());
        for (size_t i = 0; i < rows[r].params.size(); ++i)
            EXPECT_EQ (rows[r].params[i].id, juce::String (expected[r].params[i])) << "param " << i;

        // Bypass closes every module's list and is off by default. The layout tests and the host
        // index blocks rely on that position.
        const auto& last = rows[r].params.back();
        EXPECT_EQ (last.id, "bypass");
        EXPECT_EQ (last.name, "Bypass");
        EXPECT_EQ (last.kind, ParamSpec::kindToggle);
        EXPECT_EQ (last.def, 0.0f);
        total += rows[r].params.size();
    }
    EXPECT_EQ (ids.size(), rows.size()) << "module ids must be unique";
    // 4 + 3 + 17 + 6 + 4 + 5 + 5 + 6 + 8 + 5 + 5 + 3. With the rack's own four parameters this
    // makes the 75 of the product descriptor.
    EXPECT_EQ (total, 71u);
}

TEST (RegistryRows, RowsCarryTheModuleLayoutsAndFreshCopies)
{
    auto rows = brm::moduleRegistry();
    const auto cases = modules();
    ASSERT_EQ (rows.size(), cases.size());
    for (size_t r = 0; r < rows.size(); ++r)
    {
        SCOPED_TRACE (cases[r].id);
        // Checked first, so that a difference in order is reported as such and not as a series of
        // parameter mismatches.
        ASSERT_EQ (std::string (rows[r].id), cases[r].id);
        ASSERT_EQ (rows[r].params.size(), cases[r].lite.size());
        for (size_t i = 0; i < rows[r].params.size(); ++i)
            testsig::expectSameParameter (rows[r].params[i], cases[r].lite[i]);
    }

    // Every call builds its own rows: changing one copy leaves the next call untouched.
    rows[0].params[0].def = 99.0f;
    // -26 dB is the gate threshold's real default. Reading 99 would mean that callers share one
    // set of rows.
    EXPECT_EQ (brm::moduleRegistry()[0].params[0].def, -26.0f);
}

// -------------------------------------------------------------------------------------------------

TEST (RegistryLayouts, DefaultsAndChoicesLieInsideTheirRanges)
{
    for (const auto& mc : modules())
    {
        for (const auto* layout : { &mc.full, &mc.lite })
        {
            // A fresh set per layout: the lite and full layouts may share ids, and mostly do, but
            // none may repeat within one layout.
            std::set<juce::String> ids;
            for (const auto& p : *layout)
            {
                SCOPED_TRACE (mc.id + "." + p.id.toStdString() + (layout == &mc.full ? " (full)" : " (lite)"));
                ids.insert (p.id);
                EXPECT_TRUE (p.min <= p.def && p.def <= p.max) << p.min << " .. " << p.max << " def " << p.def;
                EXPECT_FALSE (p.name.isEmpty());
                if (p.kind == ParamSpec::kindChoice)
                {
                    ASSERT_GE (p.choices.size(), 2);
                    EXPECT_EQ (p.min, 0.0f);
                    // A choice's value is the index of its entry, so two slopes give a range of 0
                    // to 1 and eight note lengths 0 to 7.
                    EXPECT_EQ (p.max, (float) (p.choices.size() - 1));
                    // A fractional default would lie between two entries.
                    EXPECT_EQ (p.def, std::floor (p.def));
                    EXPECT_LT ((int) p.def, p.choices.size());
                    EXPECT_EQ (p.scale, ParamSpec::fromUnit);
                }
                else if (p.kind == ParamSpec::kindToggle)
                {
                    EXPECT_TRUE (p.def == 0.0f || p.def == 1.0f);
                    EXPECT_EQ (p.min, 0.0f);
                    EXPECT_EQ (p.max, 1.0f);
                    EXPECT_TRUE (p.choices.isEmpty());
                }
                else
                {
                    EXPECT_EQ (p.kind, ParamSpec::kindNumber);
                    // Strictly less, because a number with an empty range couldn't be moved at
                    // all.
                    EXPECT_LT (p.min, p.max);
                    EXPECT_TRUE (p.choices.isEmpty());
                }
            }
            EXPECT_EQ (ids.size(), layout->size()) << mc.id << ": parameter ids repeat";
        }
    }
}

TEST (RegistryLayouts, FrameValuesPointAtTheirParameters)
{
    for (const auto& mc : modules())
    {
        SCOPED_TRACE (mc.id);
        ASSERT_EQ ((int) mc.full.size(), mc.paramCount);
        ASSERT_TRUE (mc.bypassIndex >= 0 && mc.bypassIndex < mc.paramCount);
        // The last parameter of the full layout, as in the strip's list. Adding a parameter after
        // bypass breaks this.
        EXPECT_EQ (mc.bypassIndex, mc.paramCount - 1);
        EXPECT_EQ (mc.full[(size_t) mc.bypassIndex].id, "bypass");
        // Skipped for the EQ and the limiter, which have no mix.
        if (mc.mixIndex >= 0)
        {
            EXPECT_EQ (mc.full[(size_t) mc.mixIndex].id, "mix");
            EXPECT_EQ (mc.full[(size_t) mc.mixIndex].unit, "%");
        }
        ASSERT_TRUE (mc.outIndex >= 0 && mc.outIndex < mc.paramCount);
        EXPECT_EQ (mc.full[(size_t) mc.outIndex].unit, "dB");
        // The EQ calls its output "output"; the other modules use "out".
        EXPECT_TRUE (mc.full[(size_t) mc.outIndex].id == "out" || mc.full[(size_t) mc.outIndex].id == "output");
    }

    // The frame construction values of the frame-based engines, and the limiter's missing mix.
    struct Frame { int count, mix, out, bypass; };
    // Parameter count, then the indices of mix, out and bypass, as literals. The constants in the
    // layout headers are compared with these, so moving one together with its layout still fails
    // here.
    const std::vector<std::pair<const char*, Frame>> table {
        { "gate", { 18, 6, 7, 17 } },     { "denoise", { 10, 5, 6, 9 } }, { "sat", { 10, 5, 6, 9 } },
        { "tape", { 23, 6, 7, 22 } },     { "afilter", { 21, 6, 7, 20 } }, { "fxboard", { 43, 28, 29, 42 } },
        { "delay", { 18, 6, 7, 17 } },    { "verb", { 15, 6, 7, 14 } },   { "deess", { 12, 5, 6, 11 } },
        { "limit", { 11, -1, 6, 10 } },
    };
    const auto cases = modules();
    for (const auto& [id, f] : table)
    {
        SCOPED_TRACE (id);
        // The table lists the modules in another order than modules(), so each is looked up by id.
        for (const auto& mc : cases)
            if (mc.id == id)
            {
                EXPECT_EQ (mc.paramCount, f.count);
                EXPECT_EQ (mc.mixIndex, f.mix);
                EXPECT_EQ (mc.outIndex, f.out);
                EXPECT_EQ (mc.bypassIndex, f.bypass);
            }
    }
}

TEST (RegistryLayouts, ScalesThatDoNotFollowTheUnit)
{
    // Parameters shown on a logarithmic scale although their unit would not say so, and the
    // compressor, whose layout leaves every scale to its unit.
    EXPECT_EQ (gate::fullLayout()[gate::ratioIndex].scaleMode(), ParamSpec::logarithmic);
    EXPECT_EQ (deess::fullLayout()[deess::widthIndex].scaleMode(), ParamSpec::logarithmic);
    EXPECT_EQ (verb::fullLayout()[verb::bassIndex].scaleMode(), ParamSpec::logarithmic);
    EXPECT_EQ (quarl::fullLayout()[quarl::lmqIndex].scaleMode(), ParamSpec::logarithmic);
    EXPECT_EQ (quarl::fullLayout()[quarl::hmqIndex].scaleMode(), ParamSpec::logarithmic);
    for (const auto& p : comp::fullLayout())
        EXPECT_EQ (p.scale, ParamSpec::fromUnit) << p.id;
    // With every scale left to the unit, the compressor's ratio comes out linear and its attack,
    // in ms, as a time scale. The gate's ratio above is logarithmic because its layout says so.
    EXPECT_EQ (comp::fullLayout()[comp::ratioIndex].scaleMode(), ParamSpec::linear);
    EXPECT_EQ (comp::fullLayout()[comp::attIndex].scaleMode(), ParamSpec::time);
}

TEST (RegistryLayouts, MinusSignNamesSurviveAsUnicode)
{
    const auto full = fxboard::fullLayout();
    for (int i : { fxboard::ocSub1Index, fxboard::ocSub2Index })
    {
        const auto& name = full[(size_t) i].name;
        // Six characters: "OCT ", the minus sign and a digit. If the UTF-8 bytes had been read one
        // by one, the sign would count as three and the length would be 8.
        ASSERT_EQ (name.length(), 6);
        // U+2212 is the true minus sign, not the ASCII hyphen.
        EXPECT_EQ ((int) name[4], 0x2212);
        EXPECT_EQ (name.substring (0, 4), "OCT ");
        // Repairing a name that is already correct must leave it alone.
        EXPECT_EQ (ov::repairUtf8 (name), name);
    }
    // The literal is split before the digit because a hex escape takes in every hex digit that
    // follows: "\x921" would be read as one escape.
    EXPECT_EQ (full[fxboard::ocSub1Index].name, u8 ("OCT \xe2\x88\x92" "1"));
    EXPECT_EQ (full[fxboard::ocSub2Index].name, u8 ("OCT \xe2\x88\x92" "2"));
    EXPECT_EQ (full[fxboard::ocUpIndex].name, "OCT +1");
    // Back in UTF-8 the sign must give the same three bytes again.
    EXPECT_EQ (std::string (full[fxboard::ocSub1Index].name.toRawUTF8()), "OCT \xe2\x88\x92" "1");
}

// -------------------------------------------------------------------------------------------------

TEST (RegistryLiteMaps, MapsStayInsideTheirLayouts)
{
    for (const auto& mc : modules())
    {
        if (mc.map == nullptr)
            continue;
        SCOPED_TRACE (mc.id);
        const auto& map = *mc.map;
        // Both sizes are asserted first, as the loops below use one index for the map and the
        // layouts.
        ASSERT_EQ (map.fullDefaults.size(), mc.full.size());
        ASSERT_EQ (map.mappers.size(), mc.lite.size()) << "one mapper per lite control";
        for (size_t k = 0; k < map.mappers.size(); ++k)
        {
            // Mapper k reads strip control k, so with equal counts every control has exactly one
            // mapper.
            EXPECT_EQ (map.mappers[k].liteIndex, (int) k) << "mappers in lite order";
            EXPECT_TRUE (map.mappers[k].liteIndex >= 0 && map.mappers[k].liteIndex < (int) mc.lite.size());
        }

        // The lite defaults and the lite extremes all land inside the full ranges.
        std::vector<std::vector<float>> inputs { defaultsOf (mc.lite), {}, {} };
        for (const auto& p : mc.lite)
        {
            inputs[1].push_back (p.min);
            inputs[2].push_back (p.max);
        }
        // Three strip settings: all defaults, all minimums and all maximums. The extremes are
        // where a mapper could push a full parameter out of its range.
        for (const auto& lite : inputs)
        {
            const auto full = applied (map, lite);
            for (size_t i = 0; i < full.size(); ++i)
            {
                const auto& p = mc.full[i];
                EXPECT_TRUE (p.min <= full[i] && full[i] <= p.max) << p.id << " = " << full[i];
                // Choices and toggles must arrive as whole numbers, since a fraction would select
                // no definite entry.
                if (p.kind != ParamSpec::kindNumber)
                {
                    EXPECT_EQ (full[i], std::floor (full[i])) << p.id;
                }
            }
        }
    }
}

// Moves one strip control at a time and compares the result with that of the default strip. The
// full parameters that differ are the ones the control drives, which catches a missing target as
// well as an unwanted one.
TEST (RegistryLiteMaps, EachStripControlDrivesItsFullParameters)
{
    for (const auto& mc : modules())
    {
        if (mc.map == nullptr)
            continue;
        SCOPED_TRACE (mc.id);
        ASSERT_EQ (mc.writes.size(), mc.lite.size());
        const auto base = defaultsOf (mc.lite);
        const auto baseFull = applied (*mc.map, base);

        for (size_t k = 0; k < mc.lite.size(); ++k)
        {
            SCOPED_TRACE (mc.lite[k].id.toStdString());
            auto lite = base;
            // The value must differ from the default, or no change could be seen.
            lite[k] = movedValue (mc.lite[k]);
            const auto full = applied (*mc.map, lite);

            std::vector<int> changed;
            for (size_t i = 0; i < full.size(); ++i)
                if (full[i] != baseFull[i])
                    changed.push_back ((int) i);
            // For tape age this must be exactly { 3, 4 }; for most other controls it is a single
            // index.
            EXPECT_EQ (changed, mc.writes[k]);

            for (int target : mc.writes[k])
            {
                const auto& f = mc.full[(size_t) target];
                // Exact equality: the strip's value arrives without scaling or rounding.
                EXPECT_EQ (full[(size_t) target], lite[k]);
                // A strip control is its full parameter under another name: same range and default.
                EXPECT_EQ (mc.lite[k].kind, f.kind);
                EXPECT_EQ (mc.lite[k].min, f.min);
                EXPECT_EQ (mc.lite[k].max, f.max);
                EXPECT_EQ (mc.lite[k].def, f.def);
                EXPECT_EQ (mc.lite[k].unit, f.unit);
                EXPECT_EQ (mc.lite[k].choices, f.choices);
                EXPECT_EQ (mc.lite[k].scaleMode(), f.scaleMode());
                // The ids agree only where a control has a single target. Tape age drives two
                // parameters, so it can't share its id with both.
                if (mc.writes[k].size() == 1)
                {
                    EXPECT_EQ (mc.lite[k].id, f.id);
                }
            }
        }
    }
}

TEST (RegistryLiteMaps, PinnedValuesReplaceOnlyTheirDefaults)
{
    for (const auto& mc : modules())
    {
        if (mc.map == nullptr)
            continue;
        SCOPED_TRACE (mc.id);
        // Starts from the plain layout defaults and puts in the listed pins, so a pin missing from
        // the list fails just as a wrong value does. In denoise, entries 7 and 8 become 1 and the
        // other eight keep their defaults.
        auto expected = defaultsOf (mc.full);
        for (const auto& [index, value] : mc.pins)
            expected[(size_t) index] = value;
        EXPECT_EQ (mc.map->fullDefaults, expected);
    }
}

TEST (RegistryLiteMaps, WorkedExamples)
{
    // Complete strip settings with the complete full vector each must produce, for checking
    // mapped, pinned and default values together.
    struct Example
    {
        const char* name;
        ov::LiteMap map;
        std::vector<float> lite;
        std::vector<float> full;
    };
    const auto satFull = sat::fullLayout();
    // Reading the first one: drive 20 goes to index 0, tone -50 to 2, mix 80 to 5, out -3 to 6 and
    // bypass 0 to 9. Indices 7 and 8 are the pins 0 and 1, and the rest, 1, 3 and 4, stay at the
    // layout's defaults.
    const std::vector<Example> examples {
        // drive, tone, mix, out, bypass; flavour Tape and auto gain pinned.
        { "sat", sat::liteMap(), { 20, -50, 80, -3, 0 },
          { 20, satFull[sat::biasIndex].def, -50, satFull[sat::lowcutIndex].def, satFull[sat::highcutIndex].def,
            80, -3, 0, 1, 0 } },
        { "denoise", denoise::liteMap(), { 10, 4, 0 }, { 10, 4, 50, 120, 0, 100, 0, 1, 1, 0 } },
        { "verb", verb::liteMap(), { 2.2f, 55, 40, 30, 0 }, { 20, 55, 2.2f, 40, 80, 100, 30, 0, 1.2f, 30, 80, 12000, 1, 0, 0 } },
        // Age 200 wears both wow and flutter to 200 %.
        { "tape", tape::liteMap(), { 3, 50, 200, 0, 0 },
          { 3, 100, 50, 200, 200, 0, 100, 0, 100, 100, -100, -50, 20, 0, -70, 0.8f, 1, 0, 0, 1, 1, 0, 0 } },
        { "limit", limit::liteMap(), { 12, -0.5f, 1 }, { 12, -0.5f, 1.5f, 100, 150, 100, 0, 0, 1, 1, 1 } },
    };
    for (const auto& e : examples)
    {
        SCOPED_TRACE (e.name);
        ASSERT_EQ (e.map.fullDefaults.size(), e.full.size());
        const auto full = applied (e.map, e.lite);
        // Compared with a tolerance of a few rounding steps, enough for decimal values such as 2.2
        // or -0.5.
        for (size_t i = 0; i < full.size(); ++i)
            EXPECT_FLOAT_EQ (full[i], e.full[i]) << "full " << i;
    }
}

// pin() ignores an index outside the layout, whether negative or too large, and still returns the
// map so that calls can be chained.
TEST (RegistryLiteMaps, PinBeyondTheLayoutLeavesTheDefaults)
{
    const auto layout = sat::fullLayout();
    ov::LiteMap map (layout);
    // The layout's size is the first index past its end, the case an off-by-one check would let
    // through.
    map.pin ((int) layout.size(), 5.0f).pin (1000, 5.0f).pin (-1, 5.0f);
    EXPECT_EQ (map.fullDefaults, defaultsOf (layout));

    // With no mappers the map yields exactly the (pinned) defaults.
    map.pin (sat::modelIndex, 3.0f);
    auto expected = defaultsOf (layout);
    expected[sat::modelIndex] = 3.0f;
    // The lite vector is empty, which works because a map without mappers reads no strip value.
    EXPECT_EQ (applied (map, {}), expected);
}

// -------------------------------------------------------------------------------------------------

struct HostParam
{
    // Module id, underscore and parameter id, such as gate_threshold.
    juce::String id;
    juce::String name;
    // A copy, because the registry rows it comes from are gone once the list has been built.
    ParamSpec spec;
};

// Rebuilds the modules' part of the host parameter list from the registry: "gate" and "threshold"
// give the id gate_threshold, "Gate" and "THRESHOLD" the name "Gate THRESHOLD". The rack's own
// parameters aren't included, so entry 0 here is host index 4.
std::vector<HostParam> hostModuleParams()
{
    std::vector<HostParam> out;
    for (const auto& row : brm::moduleRegistry())
        for (const auto& p : row.params)
            out.push_back ({ juce::String (row.id) + "_" + p.id, juce::String (row.name) + " " + p.name, p });
    return out;
}

TEST (RegistryHostParams, ModuleParametersFollowTheRackInOrder)
{
    const auto params = hostModuleParams();
    ASSERT_EQ (params.size(), 71u);
    constexpr int first = 4; // after in, blend, out and bypass
    EXPECT_EQ (params.front().id, "gate_threshold");
    EXPECT_EQ (params.back().id, "limit_bypass");

    // Each module's block of host indices.
    const std::vector<std::tuple<const char*, int, int>> blocks {
        { "gate", 4, 7 },     { "denoise", 8, 10 }, { "eq", 11, 27 },      { "comp", 28, 33 },
        { "deess", 34, 37 },  { "sat", 38, 42 },    { "tape", 43, 47 },    { "afilter", 48, 53 },
        { "fxboard", 54, 61 }, { "delay", 62, 66 }, { "verb", 67, 71 },    { "limit", 72, 74 },
    };
    // lo and hi are inclusive host indices; subtracting first turns them into positions in params.
    // Limit's 72 to 74 become 68 to 70, the last three of the 71 entries.
    for (const auto& [module, lo, hi] : blocks)
    {
        const auto prefix = juce::String (module) + "_";
        EXPECT_TRUE (params[(size_t) (lo - first)].id.startsWith (prefix)) << module;
        EXPECT_TRUE (params[(size_t) (hi - first)].id.startsWith (prefix)) << module;
        EXPECT_EQ (params[(size_t) (hi - first)].id, prefix + "bypass") << module;
        // The gate's block starts the list, so it has no entry before it, and lo - first - 1 would
        // be -1.
        if (lo > first)
        {
            EXPECT_FALSE (params[(size_t) (lo - first - 1)].id.startsWith (prefix)) << module;
        }
    }

    std::set<juce::String> ids;
    for (const auto& p : params)
        ids.insert (p.id);
    EXPECT_EQ (ids.size(), params.size()) << "host parameter ids must be unique";
}

TEST (RegistryHostParams, TellingRows)
{
    // log is the outcome of shownLog(), not the scale stored in the parameter, so a time range
    // starting above 0 is listed as true.
    struct Telling
    {
        const char* id;
        const char* name;
        int kind;
        float min, max, def;
        const char* unit;
        bool log;
        std::vector<const char*> choices;
    };
    const auto N = ParamSpec::kindNumber;
    const auto C = ParamSpec::kindChoice;
    const auto T = ParamSpec::kindToggle;
    // A sample of rows with literal values, chosen across all twelve modules. Choices are listed
    // in order, because the stored value is an index: the 4 of afilter_div means "1/4" and the 2
    // of delay_div "1/8".
    const std::vector<Telling> table {
        { "gate_threshold", "Gate THRESHOLD", N, -80, 0, -26, "dB", false, {} },
        { "gate_release", "Gate RELEASE", N, 5, 4000, 180, "ms", true, {} },
        { "denoise_threshold", "Denoise Sensitivity", N, -12, 18, 4, "dB", false, {} },
        { "eq_lcon", "EQ Low cut on", T, 0, 1, 0, "", false, {} },
        { "eq_lcslope", "EQ Low cut slope", C, 0, 1, 0, "", false, { "12 dB/oct", "24 dB/oct" } },
        { "eq_lmq", "EQ Low mid Q", N, 0.3f, 8, 1, "", true, {} },
        { "eq_output", "EQ Output", N, -18, 18, 0, "dB", false, {} },
        { "comp_att", "Comp Attack", N, 0.05f, 250, 10, "ms", true, {} },
        { "deess_freq", "Deess Frequency", N, 2000, 12000, 6500, "Hz", true, {} },
        { "sat_drive", "Saturator Drive", N, 0, 36, 10, "dB", false, {} },
        { "tape_age", "Tape Age", N, 0, 400, 100, "%", false, {} },
        { "tape_input", "Tape Input", N, -12, 24, 3, "dB", false, {} },
        { "afilter_div", "Auto Filter Note", C, 0, 7, 4, "", false,
          { "4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/8", "1/8 T", "1/16" } },
        { "fxboard_chOn", "FX Board Chorus", T, 0, 1, 1, "", false, {} },
        { "fxboard_chMix", "FX Board Chorus mix", N, 0, 100, 45, "%", false, {} },
        { "delay_div", "Delay Note", C, 0, 5, 2, "", false, { "1/2", "1/4", "1/8", "1/8 D", "1/8 T", "1/16" } },
        { "delay_feedback", "Delay Feedback", N, 0, 110, 42, "%", false, {} },
        { "delay_highcut", "Delay Tone", N, 500, 20000, 7000, "Hz", true, {} },
        { "verb_decay", "Verb Decay", N, 0.2f, 20, 2.2f, "s", true, {} },
        { "verb_damping", "Verb Tone", N, 0, 100, 40, "%", false, {} },
        { "limit_gain", "Limit GAIN", N, 0, 24, 6, "dB", false, {} },
        { "limit_bypass", "Limit Bypass", T, 0, 1, 0, "", false, {} },
    };

    const auto params = hostModuleParams();
    for (const auto& t : table)
    {
        SCOPED_TRACE (t.id);
        // Points into params, which therefore has to outlive the loop and stay unchanged while it
        // runs.
        const HostParam* found = nullptr;
        for (const auto& p : params)
            if (p.id == t.id)
            {
                found = &p;
                break;
            }
        // Ends the test if the id doesn't exist, before found is dereferenced below.
        ASSERT_NE (found, nullptr);
        EXPECT_EQ (found->name, juce::String (t.name));
        EXPECT_EQ (found->spec.kind, t.kind);
        EXPECT_FLOAT_EQ (found->spec.min, t.min);
        EXPECT_FLOAT_EQ (found->spec.max, t.max);
        EXPECT_FLOAT_EQ (found->spec.def, t.def);
        EXPECT_EQ (found->spec.unit, juce::String (t.unit));
        EXPECT_EQ (shownLog (found->spec), t.log);
        // Stays empty for numbers and toggles, so the comparison also proves that those carry no
        // choices.
        juce::StringArray choices;
        for (const auto* c : t.choices)
            choices.add (c);
        EXPECT_EQ (found->spec.choices, choices);
    }

    // Only the chorus switch defaults to on among the strip's toggles.
    for (const auto& p : params)
    {
        // The chorus switch is left out here; its default of 1 is checked by its row in the table
        // above.
        if (p.spec.kind == ParamSpec::kindToggle && p.id != "fxboard_chOn")
        {
            EXPECT_EQ (p.spec.def, 0.0f) << p.id;
        }
    }
}

} // namespace
