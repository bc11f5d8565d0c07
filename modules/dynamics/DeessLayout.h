#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace deess
{

/** Positions in the de-esser's full parameter array. */
constexpr int freqIndex = 0;
constexpr int widthIndex = 1;
constexpr int thrIndex = 2;
constexpr int rangeIndex = 3;
constexpr int relIndex = 4;
constexpr int mixIndex = 5;
constexpr int outIndex = 6;
constexpr int lookIndex = 7;
constexpr int linkIndex = 8;
constexpr int modeIndex = 9;
constexpr int detectIndex = 10;
constexpr int bypassIndex = 11;
constexpr int paramCount = 12;

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the four strip controls, frequency,
    threshold, range and bypass; the strip's de-esser: Split band reduction, Relative detection. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace deess
