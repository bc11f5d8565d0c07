#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace delay
{

/** Positions in the delay's full parameter array. */
enum : int
{
    timeIndex,
    tempoIndex,
    feedbackIndex,
    lowcutIndex,
    highcutIndex,
    duckIndex,
    mixIndex,
    outIndex,
    spreadIndex,
    moddepthIndex,
    modrateIndex,
    widthIndex,
    flavourIndex,
    modeIndex,
    divIndex,
    syncIndex,
    holdIndex,
    bypassIndex,
    paramCount,
};

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The strip's face (its layout and map come from it): the five strip controls, note,
    feedback, tone (high cut), mix and bypass; the strip's delay: a tempo-synced Tape delay in
    Stereo. */
ov::LiteTable liteTable();
inline std::vector<ov::ParamSpec> liteLayout() { return liteTable().layout (fullLayout()); }
inline ov::LiteMap liteMap() { return liteTable().map (fullLayout()); }

} // namespace delay
