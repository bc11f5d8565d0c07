/*
 * Holds the circuits' constants and computes static gain: the level's excess over the threshold
 * passes through the knee, then the ratio turns it into a reduction limited by the range.
 */
#include "CompModels.h"

#include <algorithm>
#include <cmath>

namespace comp
{

const Model models[modelCount] = {
    //  name       rms    fdbk   knee  att  minAtt rel  col amount two    prog
    { "Clean",   false, false, 0.0,  1.0, 0.01, 1.0, 0, 0.0,  false, false },
    { "VCA",     true,  false, 0.0,  1.0, 0.05, 1.0, 1, 0.03, false, false },
    { "FET",     false, true,  4.0,  0.1, 0.02, 1.0, 1, 0.15, false, false },
    { "Opto",    false, false, 10.0, 1.0, 2.0,  1.0, 0, 0.0,  true,  false },
    { "Vari-Mu", true,  false, 12.0, 1.0, 0.2,  1.5, 2, 0.05, false, true },
};

double over (double d, double knee)
{
    if (knee <= 0.0)
        return std::max (d, 0.0);
    if (2.0 * d <= -knee)
        return 0.0;
    if (2.0 * d >= knee)
        return d;
    // The curve meets both straight parts: with knee 8, d = 0 gives 16 / 16 = 1 dB and d = 4 gives
    // 4.
    const double e = d + knee / 2.0;
    return e * e / (2.0 * knee);
}

double reduction (int model, double level, double threshold, double ratio, double knee, double range)
{
    const Model& m = models[std::clamp (model, 0, modelCount - 1)];
    const double ov = over (level - threshold, std::max (knee, m.minKnee));
    // At ratio 3, an overshoot of 10 dB gives r of about 2.26.
    const double r = m.progressive ? 1.0 + (ratio - 1.0) * (1.0 - std::exp (-ov / 10.0)) : ratio;
    return std::max (-range, -ov * (1.0 - 1.0 / r));
}

} // namespace comp
