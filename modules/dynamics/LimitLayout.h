#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace limit
{

/** Positions in the limiter's full parameter array. The limiter has no mix parameter. */
enum : int
{
    gainIndex,
    ceilingIndex,
    lookIndex,
    attackIndex,
    releaseIndex,
    linkIndex,
    outIndex,
    styleIndex,
    autoIndex,
    tpIndex,
    bypassIndex,
    paramCount,
};
constexpr int mixIndex = -1;

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the three strip controls, gain,
    ceiling and bypass; the strip's limiter: Transparent, true peak and auto release on. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace limit
