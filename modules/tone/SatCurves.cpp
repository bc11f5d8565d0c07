#include "SatCurves.h"

#include "dsp/OvNumeric.h"

#include <cmath>

namespace sat
{

namespace
{
constexpr double pi = 3.14159265358979323846;
}

double tapeCurve (double v) { return std::tanh (v); }

double tapeIntegral (double v) { return ov::lnCosh (v); }

double tubeCurve (double v)
{
    return v >= 0.0 ? 1.0 - std::exp (-v) : -(1.0 - std::exp (0.6 * v)) / 0.6;
}

double tubeIntegral (double v)
{
    if (v >= 0.0)
        return v + std::exp (-v);
    return (std::exp (0.6 * v) / 0.6 - v) / 0.6 + 1.0 - 2.7777777777777777;
}

double ironCurve (double v) { return v / std::sqrt (1.0 + v * v); }

double diodeCurve (double v)
{
    const double v2 = v * v;
    return v / std::sqrt (std::sqrt (1.0 + v2 * v2));
}

const ov::AntiderivativeTable& diodeTable()
{
    static const ov::AntiderivativeTable table (diodeCurve, -64.0, 64.0, 16384);
    return table;
}

double diodeIntegral (double v)
{
    const auto& t = diodeTable();
    return t.at (v) - t.F0;
}

double foldCurve (double v) { return std::sin (0.5 * pi * v) * (2.0 / pi); }

double foldIntegral (double v) { return -std::cos (0.5 * pi * v) * (4.0 / (pi * pi)); }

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
