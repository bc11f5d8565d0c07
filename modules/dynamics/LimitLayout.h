#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace limit
{

/** Positions in the limiter's full parameter array. The limiter has no mix parameter. */
constexpr int gainIndex = 0;
constexpr int ceilingIndex = 1;
constexpr int lookIndex = 2;
constexpr int attackIndex = 3;
constexpr int releaseIndex = 4;
constexpr int linkIndex = 5;
constexpr int outIndex = 6;
constexpr int styleIndex = 7;
constexpr int autoIndex = 8;
constexpr int tpIndex = 9;
constexpr int bypassIndex = 10;
constexpr int mixIndex = -1;
constexpr int paramCount = 11;

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the three strip controls, gain,
    ceiling and bypass; the strip's limiter: Transparent, true peak and auto release on. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace limit
