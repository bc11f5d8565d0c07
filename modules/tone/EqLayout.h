#pragma once

#include "OvParam.h"

#include <vector>

namespace quarl
{

/** Positions in the EQ's parameter array. The EQ is driven unwrapped: this layout is also the
    strip's, and the rack crossfades its bypass. */
constexpr int lconIndex = 0;
constexpr int lcfreqIndex = 1;
constexpr int lcslopeIndex = 2;
constexpr int lsgainIndex = 3;
constexpr int lsfreqIndex = 4;
constexpr int lmgainIndex = 5;
constexpr int lmfreqIndex = 6;
constexpr int lmqIndex = 7;
constexpr int hmgainIndex = 8;
constexpr int hmfreqIndex = 9;
constexpr int hmqIndex = 10;
constexpr int hsgainIndex = 11;
constexpr int hsfreqIndex = 12;
constexpr int hconIndex = 13;
constexpr int hcfreqIndex = 14;
constexpr int outputIndex = 15;
constexpr int bypassIndex = 16;
constexpr int paramCount = 17;

/** The EQ's parameters, in the order the engine reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The same list: the EQ has no separate strip layout. */
std::vector<ov::ParamSpec> layout();

} // namespace quarl
