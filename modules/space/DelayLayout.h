#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace delay
{

/** Positions in the delay's full parameter array. */
constexpr int timeIndex = 0;
constexpr int tempoIndex = 1;
constexpr int feedbackIndex = 2;
constexpr int lowcutIndex = 3;
constexpr int highcutIndex = 4;
constexpr int duckIndex = 5;
constexpr int mixIndex = 6;
constexpr int outIndex = 7;
constexpr int spreadIndex = 8;
constexpr int moddepthIndex = 9;
constexpr int modrateIndex = 10;
constexpr int widthIndex = 11;
constexpr int flavourIndex = 12;
constexpr int modeIndex = 13;
constexpr int divIndex = 14;
constexpr int syncIndex = 15;
constexpr int holdIndex = 16;
constexpr int bypassIndex = 17;
constexpr int paramCount = 18;

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the five strip controls, note,
    feedback, tone (high cut), mix and bypass; the strip's delay: a tempo-synced Tape delay in
    Stereo. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace delay
