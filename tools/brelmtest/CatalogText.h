#pragma once

#include "BrelmRegistry.h"

#include <string>
#include <vector>

namespace brm
{

/** The page's module catalog script (brm-catalog.js) for the given registry rows: one entry per
    row in row order, one line per parameter, numbers in their shortest form. */
std::string catalogText (const std::vector<ModuleSpec>& rows);

} // namespace brm
