#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace denoise
{

/** Positions in the denoiser's full parameter array. */
enum : int
{
    reductionIndex,
    thresholdIndex,
    smoothingIndex,
    releaseIndex,
    tiltIndex,
    mixIndex,
    outIndex,
    modeIndex,
    qualityIndex,
    bypassIndex,
    paramCount,
};

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the three strip controls, reduction,
    sensitivity and bypass; the strip's denoiser: it tracks the noise floor itself, at Balanced
    quality. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace denoise
