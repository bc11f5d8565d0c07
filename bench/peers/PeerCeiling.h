#pragma once

#include "Subject.h"

#include <string>
#include <vector>

namespace peers
{

/** Ceiling safety of limiters set to the same ceiling: each subject's worst true peak over
    that ceiling on the torture set at 48 kHz (square waves, clipped drums, inter-sample-peak
    bursts, DC steps, noise at +12 dB), measured at 16x by a reference of its own. A cost
    comparison between limiters holds only where they keep the ceiling alike. */
void printCeilingSafety (const std::vector<Subject*>& subjects, const std::vector<std::string>& names, double ceilingDb);

} // namespace peers
