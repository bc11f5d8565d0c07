#pragma once

#include "OvLiteEngine.h"
#include "OvParam.h"

#include <vector>

namespace tape
{

/** Positions in the tape machine's full parameter array. */
enum : int
{
    inputIndex,
    biasIndex,
    satIndex,
    wowIndex,
    flutterIndex,
    hissIndex,
    mixIndex,
    outIndex,
    bumpIndex,
    highIndex,
    humIndex,
    xtalkIndex,
    widthIndex,
    dropIndex,
    printIndex,
    stoptimeIndex,
    speedIndex,
    machineIndex,
    eqIndex,
    autoIndex,
    noiseIndex,
    stopIndex,
    bypassIndex,
    paramCount,
};

/** The engine's own parameters, in the order it reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The five strip controls: input, saturation, age (wow and flutter together), output, bypass. */
std::vector<ov::ParamSpec> liteLayout();

/** The strip's tape: a Studio machine at 15 ips, NAB, noise on. */
ov::LiteMap liteMap();

} // namespace tape
