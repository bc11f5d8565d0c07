#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace gate
{

/** Positions in the gate's full parameter array. */
enum : int
{
    thresholdIndex,
    rangeIndex,
    attackIndex,
    holdIndex,
    releaseIndex,
    hystIndex,
    mixIndex,
    outIndex,
    ratioIndex,
    kneeIndex,
    lookIndex,
    keyhpIndex,
    keylpIndex,
    linkIndex,
    modeIndex,
    extIndex,
    listenIndex,
    bypassIndex,
    paramCount,
};

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the four strip controls, threshold,
    range, release and bypass; the strip's gate: plain Gate mode on its own input, the other
    controls at their defaults. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace gate
