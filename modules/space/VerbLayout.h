#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace verb
{

/** Positions in the reverb's full parameter array. */
enum : int
{
    predelayIndex,
    sizeIndex,
    decayIndex,
    dampingIndex,
    diffusionIndex,
    widthIndex,
    mixIndex,
    outIndex,
    bassIndex,
    modIndex,
    lowcutIndex,
    highcutIndex,
    flavourIndex,
    holdIndex,
    bypassIndex,
    paramCount,
};

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the five strip controls, decay, size,
    tone (damping), mix and bypass; the strip's reverb: the Hall flavour. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace verb
