#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace sat
{

/** Positions in the saturator's full parameter array. */
constexpr int driveIndex = 0;
constexpr int biasIndex = 1;
constexpr int toneIndex = 2;
constexpr int lowcutIndex = 3;
constexpr int highcutIndex = 4;
constexpr int mixIndex = 5;
constexpr int outIndex = 6;
constexpr int modelIndex = 7;
constexpr int autoIndex = 8;
constexpr int bypassIndex = 9;
constexpr int paramCount = 10;

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the five strip controls, drive, tone,
    mix, output and bypass; the strip's saturator: the Tape flavour with auto gain on. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace sat
