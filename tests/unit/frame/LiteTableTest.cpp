// A lite face made from one table: the layout shows each control's full spec under its own
// name, and the map holds the pinned parameters and writes each control into its own.

#include "OvLiteEngine.h"

#include <gtest/gtest.h>

TEST (LiteTable, LayoutAndMapFollowTheOneTable)
{
    using P = ov::ParamSpec;
    const std::vector<P> full = {
        P::number ("a", "A", 0.0f, 10.0f, 1.0f, "dB"),
        P::choice ("b", "B", { "x", "y", "z" }, 0),
        P::number ("c", "C", -5.0f, 5.0f, 2.0f, "ms"),
        P::toggle ("bypass", "Bypass", false),
    };
    const ov::LiteTable table { { { 1, 2.0f }, { 9, 4.0f } }, { { 2, "Time" }, { 0 }, { 3, "Off" } } };

    const auto lite = table.layout (full);
    ASSERT_EQ (lite.size(), 3u);
    struct Want { const char* id; const char* name; float min, max, def; };
    const Want want[] = { { "c", "Time", -5.0f, 5.0f, 2.0f }, { "a", "A", 0.0f, 10.0f, 1.0f }, { "bypass", "Off", 0.0f, 1.0f, 0.0f } };
    for (size_t i = 0; i < lite.size(); ++i)
    {
        EXPECT_EQ (lite[i].id, want[i].id);
        EXPECT_EQ (lite[i].name, want[i].name);
        EXPECT_EQ (lite[i].min, want[i].min);
        EXPECT_EQ (lite[i].max, want[i].max);
        EXPECT_EQ (lite[i].def, want[i].def);
    }

    // The pin outside the layout is ignored; every control lands on its full parameter.
    const auto map = table.map (full);
    const float values[] = { -3.0f, 7.5f, 1.0f };
    float out[4] = {};
    map.apply (values, out);
    EXPECT_EQ (out[0], 7.5f);
    EXPECT_EQ (out[1], 2.0f);
    EXPECT_EQ (out[2], -3.0f);
    EXPECT_EQ (out[3], 1.0f);
}
