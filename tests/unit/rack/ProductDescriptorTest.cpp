/*
 * Checks the product descriptor that ov::buildProductDescriptor fills in for the host. It looks at
 * the overall size, the capability flags and the presence of an engine factory, then walks the
 * flat parameter list. That list starts with the rack's own four entries, followed by one block
 * per module, so the tests address parameters by fixed index. A module that gains or loses a
 * parameter shifts each later index here.
 */
#include "OvProductDescriptor.h"

#include <gtest/gtest.h>

TEST (Product, DescriptorValues)
{
    ov::ProductDescriptor d;
    ov::buildProductDescriptor (d);
    EXPECT_EQ (d.width, 1240);
    EXPECT_EQ (d.height, 820);
    // Fatal on purpose, because the fixed indices below reach up to 74.
    ASSERT_EQ (d.params.size(), 75u);
    EXPECT_EQ (d.bypassParamId, "bypass");
    EXPECT_FALSE (d.engineHandlesBypass);
    EXPECT_FALSE (d.hasSidechain || d.acceptsMidi || d.isSynth || d.isMidiEffect);
    ASSERT_TRUE ((bool) d.createEngine);

    struct Case { int index; const char* id; const char* name; float min, max, def; };
    const Case cases[] = {
        { 0, "in", "Input", -24, 24, 0 },
        { 1, "blend", "Blend", 0, 100, 100 },
        { 2, "out", "Output", -24, 24, 0 },
        { 3, "bypass", "Bypass", 0, 1, 0 },
        { 4, "gate_threshold", "Gate THRESHOLD", -80, 0, -40 },
        { 74, "limit_bypass", "Limit Bypass", 0, 1, 0 },
    };
    for (const auto& c : cases)
    {
        const auto& p = d.params[(size_t) c.index];
        EXPECT_EQ (p.id, c.id) << c.index;
        EXPECT_EQ (p.name, c.name) << c.index;
    }
    EXPECT_EQ (d.params[1].scaleMode(), ov::ParamSpec::linear);

    // Module index ranges follow the registry order.
    const std::pair<const char*, int> firsts[] = { { "gate_", 4 }, { "denoise_", 8 }, { "eq_", 11 }, { "comp_", 28 },
                                                   { "deess_", 34 }, { "sat_", 38 }, { "tape_", 43 }, { "afilter_", 48 },
                                                   { "fxboard_", 54 }, { "delay_", 62 }, { "verb_", 67 }, { "limit_", 72 } };
    // Checking the entry before as well pins the exact start: 11 must be the first "eq_" id, so 10
    // still belongs to denoise.
    for (const auto& [prefix, index] : firsts)
    {
        EXPECT_TRUE (d.params[(size_t) index].id.startsWith (prefix)) << prefix;
        EXPECT_FALSE (d.params[(size_t) index - 1].id.startsWith (prefix)) << prefix;
    }
    // Ids are unique.
    for (size_t i = 0; i < d.params.size(); ++i)
        for (size_t j = i + 1; j < d.params.size(); ++j)
            EXPECT_NE (d.params[i].id, d.params[j].id);
}
