#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace deess
{

/** Positions in the de-esser's full parameter array. */
enum : int
{
    freqIndex,
    widthIndex,
    thrIndex,
    rangeIndex,
    relIndex,
    mixIndex,
    outIndex,
    lookIndex,
    linkIndex,
    modeIndex,
    detectIndex,
    bypassIndex,
    paramCount,
};

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the four strip controls, frequency,
    threshold, range and bypass; the strip's de-esser: Split band reduction, Relative detection. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace deess
