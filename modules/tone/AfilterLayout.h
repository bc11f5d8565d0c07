#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace afilter
{

/** Positions in the auto filter's full parameter array. */
enum : int
{
    freqIndex,
    resIndex,
    driveIndex,
    depthIndex,
    rateIndex,
    amountIndex,
    mixIndex,
    outIndex,
    tempoIndex,
    phaseIndex,
    sensIndex,
    attackIndex,
    releaseIndex,
    circuitIndex,
    typeIndex,
    slopeIndex,
    shapeIndex,
    divIndex,
    syncIndex,
    keyIndex,
    bypassIndex,
    paramCount,
};

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the six strip controls, frequency,
    resonance, depth, note, mix and bypass; the strip's auto filter: a clean 24 dB low-pass swept by
    a sine locked to the song. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace afilter
