/*
 * Holds the two lookup tables, each built on first call and then shared, and selects a curve by
 * flavour number at run time.
 */
#include "SatCurves.h"

#include <cmath>

namespace sat
{

const ov::AntiderivativeTable& diodeTable()
{
    // A span of 128 over 16384 cells makes h exactly 1/128; the integral read-outs multiply by a
    // literal 128, so these numbers must change together.
    static const ov::AntiderivativeTable table (diodeCurve, -64.0, 64.0, 16384);
    return table;
}

namespace
{
long double lnOnePlusDecay (long double a) { return std::log1p (std::exp (-2.0L * a)); }
} // namespace

const CurveTable& tapeTable()
{
    static const CurveTable table (lnOnePlusDecay, 20.0, 160);
    return table;
}

double curve (int model, double v)
{
    switch (model)
    {
        case modelTube: return tubeCurve (v);
        case modelIron: return ironCurve (v);
        case modelDiode: return diodeCurve (v);
        case modelFold: return foldCurve (v);
        default: return tapeCurve (v);
    }
}

double slope (int model, double v)
{
    return (curve (model, v + 1e-4) - curve (model, v - 1e-4)) / 2e-4;
}

} // namespace sat
