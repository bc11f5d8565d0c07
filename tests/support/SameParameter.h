#pragma once

// Two parameters alike in every field a host, a saved state or the page reads.

#include "OvParam.h"

#include <gtest/gtest.h>

namespace testsig
{

inline void expectSameParameter (const ov::ParamSpec& got, const ov::ParamSpec& want)
{
    EXPECT_EQ (got.id, want.id);
    EXPECT_EQ (got.name, want.name);
    EXPECT_EQ (got.kind, want.kind);
    EXPECT_EQ (got.min, want.min);
    EXPECT_EQ (got.max, want.max);
    EXPECT_EQ (got.def, want.def);
    EXPECT_EQ (got.choices, want.choices);
    EXPECT_EQ (got.unit, want.unit);
    EXPECT_EQ (got.scale, want.scale);
}

} // namespace testsig
