#pragma once

#include "OvParam.h"

#include <vector>

namespace quarl
{

/** Positions in the EQ's parameter array. The EQ is driven unwrapped: this layout is also the
    strip's, and the rack crossfades its bypass. */
enum : int
{
    lconIndex,
    lcfreqIndex,
    lcslopeIndex,
    lsgainIndex,
    lsfreqIndex,
    lmgainIndex,
    lmfreqIndex,
    lmqIndex,
    hmgainIndex,
    hmfreqIndex,
    hmqIndex,
    hsgainIndex,
    hsfreqIndex,
    hconIndex,
    hcfreqIndex,
    outputIndex,
    bypassIndex,
    paramCount,
};

/** The EQ's parameters, in the order the engine reads them. */
std::vector<ov::ParamSpec> fullLayout();

/** The same list: the EQ has no separate strip layout. */
inline std::vector<ov::ParamSpec> layout() { return fullLayout(); }

} // namespace quarl
