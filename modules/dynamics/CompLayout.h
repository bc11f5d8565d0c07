#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace comp
{

/** Positions in the compressor's full parameter array. The compressor runs its own frame;
    paramCount, mixIndex, outIndex and bypassIndex are what that frame reads. */
enum : int
{
    thrIndex,
    ratioIndex,
    attIndex,
    relIndex,
    kneeIndex,
    makeupIndex,
    rangeIndex,
    lookIndex,
    scfIndex,
    linkIndex,
    mixIndex,
    outIndex,
    modelIndex,
    autoGainIndex,
    autoRelIndex,
    bypassIndex,
    paramCount,
};

/** The engine's own parameters, in the order it reads them; every scale follows from its unit. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the six strip controls, threshold,
    ratio, attack, release, output and bypass; the strip's compressor: the Clean model with auto
    gain, auto release off. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace comp
