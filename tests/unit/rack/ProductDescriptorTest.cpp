/*
 * Builds the product descriptor once and checks it from two sides: against literal values for the
 * window size, flags and selected parameters, and against the module registry for the parameters
 * the modules contribute. The rack's own four parameters come first, then the modules' in registry
 * order, so a parameter's index is part of what is being fixed here.
 */
#include "BrelmRegistry.h"
#include "OvProductDescriptor.h"

#include <gtest/gtest.h>

TEST (Product, DescriptorValues)
{
    ov::ProductDescriptor d;
    ov::buildProductDescriptor (d);
    EXPECT_EQ (d.width, 1240);
    EXPECT_EQ (d.height, 820);
    // 4 rack parameters plus 71 from the modules. This is an ASSERT because the code below indexes
    // up to 74 and would read past the end of a shorter list.
    ASSERT_EQ (d.params.size(), 75u);
    EXPECT_EQ (d.bypassParamId, "bypass");
    EXPECT_FALSE (d.engineHandlesBypass);
    EXPECT_FALSE (d.hasSidechain || d.acceptsMidi || d.isSynth || d.isMidiEffect);
    ASSERT_TRUE ((bool) d.createEngine);

    struct Case { int index; const char* id; const char* name; int kind; float min, max, def; const char* unit; };
    const Case cases[] = {
        { 0, "in", "Input", ov::ParamSpec::kindNumber, -24, 24, 0, "dB" },
        { 1, "blend", "Blend", ov::ParamSpec::kindNumber, 0, 100, 100, "%" },
        { 2, "out", "Output", ov::ParamSpec::kindNumber, -24, 24, 0, "dB" },
        { 3, "bypass", "Bypass", ov::ParamSpec::kindToggle, 0, 1, 0, "" },
        { 4, "gate_threshold", "Gate THRESHOLD", ov::ParamSpec::kindNumber, -80, 0, -26, "dB" },
        { 74, "limit_bypass", "Limit Bypass", ov::ParamSpec::kindToggle, 0, 1, 0, "" },
    };
    // Literal expectations for the four rack parameters and for the first and last module
    // parameter, so a change in the registry itself shows up here even when the descriptor still
    // mirrors it.
    for (const auto& c : cases)
    {
        const auto& p = d.params[(size_t) c.index];
        EXPECT_EQ (p.id, c.id) << c.index;
        EXPECT_EQ (p.name, c.name) << c.index;
        EXPECT_EQ (p.kind, c.kind) << c.index;
        EXPECT_EQ (p.min, c.min) << c.index;
        EXPECT_EQ (p.max, c.max) << c.index;
        EXPECT_EQ (p.def, c.def) << c.index;
        EXPECT_EQ (p.unit, c.unit) << c.index;
    }
    EXPECT_EQ (d.params[1].scaleMode(), ov::ParamSpec::linear);
    for (int i : { 0, 2 })
        EXPECT_EQ (d.params[(size_t) i].scaleMode(), ov::ParamSpec::decibel) << i;

    // Every module parameter is the registry's own with only its id and name prefixed: kind,
    // range, default, choices, unit and scaling arrive unchanged.
    size_t at = 4;
    for (const auto& row : brm::moduleRegistry())
        for (const auto& spec : row.params)
        {
            // Stops before indexing if the registry holds more parameters than the descriptor.
            ASSERT_LT (at, d.params.size());
            const auto& p = d.params[at++];
            const auto where = p.id.toStdString();
            EXPECT_EQ (p.id, juce::String (row.id) + "_" + spec.id) << where;
            EXPECT_EQ (p.name, juce::String (row.name) + " " + spec.name) << where;
            EXPECT_EQ (p.kind, spec.kind) << where;
            EXPECT_EQ (p.min, spec.min) << where;
            EXPECT_EQ (p.max, spec.max) << where;
            EXPECT_EQ (p.def, spec.def) << where;
            EXPECT_EQ (p.choices, spec.choices) << where;
            EXPECT_EQ (p.unit, spec.unit) << where;
            EXPECT_EQ (p.scale, spec.scale) << where;
        }
    // The walk must also end exactly at the end, 4 + 71 = 75, or the descriptor carries parameters
    // that the registry doesn't have.
    EXPECT_EQ (at, d.params.size());

    // Module index ranges follow the registry order.
    const std::pair<const char*, int> firsts[] = { { "gate_", 4 }, { "denoise_", 8 }, { "eq_", 11 }, { "comp_", 28 },
                                                   { "deess_", 34 }, { "sat_", 38 }, { "tape_", 43 }, { "afilter_", 48 },
                                                   { "fxboard_", 54 }, { "delay_", 62 }, { "verb_", 67 }, { "limit_", 72 } };
    for (const auto& [prefix, index] : firsts)
    {
        EXPECT_TRUE (d.params[(size_t) index].id.startsWith (prefix)) << prefix;
        // The entry just before must belong to something else, which proves that the index is the
        // module's first. For gate that is index 3, the rack's bypass.
        EXPECT_FALSE (d.params[(size_t) index - 1].id.startsWith (prefix)) << prefix;
    }
    // Ids are unique.
    for (size_t i = 0; i < d.params.size(); ++i)
        for (size_t j = i + 1; j < d.params.size(); ++j)
            EXPECT_NE (d.params[i].id, d.params[j].id);
}
