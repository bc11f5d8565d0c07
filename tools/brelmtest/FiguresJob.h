#pragma once

#include <string>

namespace brm
{

/** BrelmTest --figures: the shared blocks' outputs for fixed inputs, as one JSON object that the
    page's twins must reproduce: the three half-band tables, five biquad designs, an oversampled
    curve, a nested 8x stage and an averaged curve (each with its input described under "about"). */
std::string sharedBlockFigures();

} // namespace brm
