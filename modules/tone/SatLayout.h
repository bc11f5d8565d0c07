#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace sat
{

/** Positions in the saturator's full parameter array. */
enum : int
{
    driveIndex,
    biasIndex,
    toneIndex,
    lowcutIndex,
    highcutIndex,
    mixIndex,
    outIndex,
    modelIndex,
    autoIndex,
    bypassIndex,
    paramCount,
};

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the five strip controls, drive, tone,
    mix, output and bypass; the strip's saturator: the Tape flavour with auto gain on. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace sat
