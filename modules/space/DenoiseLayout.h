#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace denoise
{

/** Positions in the denoiser's full parameter array. */
constexpr int reductionIndex = 0;
constexpr int thresholdIndex = 1;
constexpr int smoothingIndex = 2;
constexpr int releaseIndex = 3;
constexpr int tiltIndex = 4;
constexpr int mixIndex = 5;
constexpr int outIndex = 6;
constexpr int modeIndex = 7;
constexpr int qualityIndex = 8;
constexpr int bypassIndex = 9;
constexpr int paramCount = 10;

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the three strip controls, reduction,
    sensitivity and bypass; the strip's denoiser: it tracks the noise floor itself, at Balanced
    quality. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace denoise
