#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace fxboard
{

/** Positions in the effects board's full parameter array. */
enum : int
{
    ocSub1Index,
    ocSub2Index,
    ocUpIndex,
    ocDryIndex,
    phRateIndex,
    phDepthIndex,
    phCentreIndex,
    phFeedbackIndex,
    phMixIndex,
    flRateIndex,
    flDepthIndex,
    flManualIndex,
    flFeedbackIndex,
    flMixIndex,
    chRateIndex,
    chDepthIndex,
    chToneIndex,
    chMixIndex,
    vbRateIndex,
    vbDepthIndex,
    vbRiseIndex,
    trRateIndex,
    trDepthIndex,
    trShapeIndex,
    roDriveIndex,
    roBalanceIndex,
    roDistIndex,
    tempoIndex,
    mixIndex,
    outIndex,
    phStagesIndex,
    chModeIndex,
    trTypeIndex,
    roSpeedIndex,
    ocOnIndex,
    phOnIndex,
    flOnIndex,
    chOnIndex,
    vbOnIndex,
    trOnIndex,
    roOnIndex,
    syncIndex,
    bypassIndex,
    paramCount,
};

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the eight strip controls, chorus,
    phaser and tremolo switches with one amount each, mix, bypass; the strip's board: chorus, phaser
    and tremolo only, free-running. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace fxboard
