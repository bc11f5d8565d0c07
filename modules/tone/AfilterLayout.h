#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace afilter
{

/** Positions in the auto filter's full parameter array. */
constexpr int freqIndex = 0;
constexpr int resIndex = 1;
constexpr int driveIndex = 2;
constexpr int depthIndex = 3;
constexpr int rateIndex = 4;
constexpr int amountIndex = 5;
constexpr int mixIndex = 6;
constexpr int outIndex = 7;
constexpr int tempoIndex = 8;
constexpr int phaseIndex = 9;
constexpr int sensIndex = 10;
constexpr int attackIndex = 11;
constexpr int releaseIndex = 12;
constexpr int circuitIndex = 13;
constexpr int typeIndex = 14;
constexpr int slopeIndex = 15;
constexpr int shapeIndex = 16;
constexpr int divIndex = 17;
constexpr int syncIndex = 18;
constexpr int keyIndex = 19;
constexpr int bypassIndex = 20;
constexpr int paramCount = 21;

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the six strip controls, frequency,
    resonance, depth, note, mix and bypass; the strip's auto filter: a clean 24 dB low-pass swept by
    a sine locked to the song. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace afilter
