#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace fxboard
{

/** Positions in the effects board's full parameter array. */
constexpr int ocSub1Index = 0;
constexpr int ocSub2Index = 1;
constexpr int ocUpIndex = 2;
constexpr int ocDryIndex = 3;
constexpr int phRateIndex = 4;
constexpr int phDepthIndex = 5;
constexpr int phCentreIndex = 6;
constexpr int phFeedbackIndex = 7;
constexpr int phMixIndex = 8;
constexpr int flRateIndex = 9;
constexpr int flDepthIndex = 10;
constexpr int flManualIndex = 11;
constexpr int flFeedbackIndex = 12;
constexpr int flMixIndex = 13;
constexpr int chRateIndex = 14;
constexpr int chDepthIndex = 15;
constexpr int chToneIndex = 16;
constexpr int chMixIndex = 17;
constexpr int vbRateIndex = 18;
constexpr int vbDepthIndex = 19;
constexpr int vbRiseIndex = 20;
constexpr int trRateIndex = 21;
constexpr int trDepthIndex = 22;
constexpr int trShapeIndex = 23;
constexpr int roDriveIndex = 24;
constexpr int roBalanceIndex = 25;
constexpr int roDistIndex = 26;
constexpr int tempoIndex = 27;
constexpr int mixIndex = 28;
constexpr int outIndex = 29;
constexpr int phStagesIndex = 30;
constexpr int chModeIndex = 31;
constexpr int trTypeIndex = 32;
constexpr int roSpeedIndex = 33;
constexpr int ocOnIndex = 34;
constexpr int phOnIndex = 35;
constexpr int flOnIndex = 36;
constexpr int chOnIndex = 37;
constexpr int vbOnIndex = 38;
constexpr int trOnIndex = 39;
constexpr int roOnIndex = 40;
constexpr int syncIndex = 41;
constexpr int bypassIndex = 42;
constexpr int paramCount = 43;

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the eight strip controls, chorus,
    phaser and tremolo switches with one amount each, mix, bypass; the strip's board: chorus, phaser
    and tremolo only, free-running. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace fxboard
