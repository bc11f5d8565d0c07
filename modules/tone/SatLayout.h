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

/** The five strip controls: drive, tone, mix, output and bypass. */
std::vector<ov::ParamSpec> liteLayout();

/** The strip's saturator: the Tape flavour with auto gain on. */
ov::LiteMap liteMap();

} // namespace sat
