// How the engines read toggles and choices out of their parameter arrays.

#include "OvParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (ParamRead, TogglesAndChoicesReadTheirValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float v; bool on; int choice; };
    // A toggle needs more than 0.5 while a choice rounds halves up, so 0.5 is off yet picks 1.
    // 3e9, too large for a 32-bit int, still clamps to 3, but infinities and NaN pick 0.
    for (const Case c : { Case { 0.0f, false, 0 }, Case { 0.5f, false, 1 }, Case { 0.51f, true, 1 }, Case { 1.0f, true, 1 },
                          Case { 2.49f, true, 2 }, Case { 2.5f, true, 3 }, Case { 7.0f, true, 3 }, Case { -3.0f, false, 0 },
                          Case { 3e9f, true, 3 }, Case { inf, true, 0 }, Case { -inf, false, 0 },
                          Case { std::nanf (""), false, 0 } })
    {
        EXPECT_EQ (ov::on (c.v), c.on) << c.v;
        // The 3 is the highest choice, not a count: 7 gives 3.
        EXPECT_EQ (ov::choiceOf (c.v, 3), c.choice) << c.v;
    }
}
