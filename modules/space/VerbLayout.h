#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace verb
{

/** Positions in the reverb's full parameter array. */
constexpr int predelayIndex = 0;
constexpr int sizeIndex = 1;
constexpr int decayIndex = 2;
constexpr int dampingIndex = 3;
constexpr int diffusionIndex = 4;
constexpr int widthIndex = 5;
constexpr int mixIndex = 6;
constexpr int outIndex = 7;
constexpr int bassIndex = 8;
constexpr int modIndex = 9;
constexpr int lowcutIndex = 10;
constexpr int highcutIndex = 11;
constexpr int flavourIndex = 12;
constexpr int holdIndex = 13;
constexpr int bypassIndex = 14;
constexpr int paramCount = 15;

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The five strip controls: decay, size, tone (damping), mix and bypass. */
std::vector<ov::ParamSpec> liteLayout();

/** The strip's reverb: the Hall flavour. */
ov::LiteMap liteMap();

} // namespace verb
