#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace gate
{

/** Positions in the gate's full parameter array. */
constexpr int thresholdIndex = 0;
constexpr int rangeIndex = 1;
constexpr int attackIndex = 2;
constexpr int holdIndex = 3;
constexpr int releaseIndex = 4;
constexpr int hystIndex = 5;
constexpr int mixIndex = 6;
constexpr int outIndex = 7;
constexpr int ratioIndex = 8;
constexpr int kneeIndex = 9;
constexpr int lookIndex = 10;
constexpr int keyhpIndex = 11;
constexpr int keylpIndex = 12;
constexpr int linkIndex = 13;
constexpr int modeIndex = 14;
constexpr int extIndex = 15;
constexpr int listenIndex = 16;
constexpr int bypassIndex = 17;
constexpr int paramCount = 18;

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the four strip controls, threshold,
    range, release and bypass; the strip's gate: plain Gate mode on its own input, the other
    controls at their defaults. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace gate
