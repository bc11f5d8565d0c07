#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace comp
{

/** Positions in the compressor's full parameter array. The compressor runs its own frame;
    paramCount, mixIndex, outIndex and bypassIndex are what that frame reads. */
constexpr int thrIndex = 0;
constexpr int ratioIndex = 1;
constexpr int attIndex = 2;
constexpr int relIndex = 3;
constexpr int kneeIndex = 4;
constexpr int makeupIndex = 5;
constexpr int rangeIndex = 6;
constexpr int lookIndex = 7;
constexpr int scfIndex = 8;
constexpr int linkIndex = 9;
constexpr int mixIndex = 10;
constexpr int outIndex = 11;
constexpr int modelIndex = 12;
constexpr int autoGainIndex = 13;
constexpr int autoRelIndex = 14;
constexpr int bypassIndex = 15;
constexpr int paramCount = 16;

/** The engine's own parameters, in the order it reads them; every scale follows from its unit. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the six strip controls, threshold,
    ratio, attack, release, output and bypass; the strip's compressor: the Clean model with auto
    gain, auto release off. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace comp
