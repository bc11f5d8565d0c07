#pragma once

#include "FxboardShared.h"

#include <vector>

namespace fxboard
{

/** The delayed sound alone, its delay moving as swing x (1 + sin) so the pitch rises by DEPTH
    cents at the peak; RISE brings the depth in after each new note. */
class Vibrato
{
public:
    void start (double fs);
    void clear() noexcept;
    void run (const Block& b, double rateT, double* l, double* r) noexcept;
    double clean() noexcept;

    double fade = 0.0, ph = 0.0, rate = 5.0, A = 0.0;

private:
    bool primed = false;
    int size = 256, mask = 255, w = 0;
    std::vector<float> bl, br;
    double d = 0.0, lvl = 1.0, quiet = 0.0, top = 960.0;
};

} // namespace fxboard
