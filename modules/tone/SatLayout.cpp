#include "SatLayout.h"

namespace sat
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    return {
        scaled (P::number ("drive", "DRIVE", 0.0f, 36.0f, 10.0f, "dB"), P::decibel),
        scaled (P::number ("bias", "BIAS", -100.0f, 100.0f, 0.0f, "%"), P::linear),
        scaled (P::number ("tone", "TONE", -100.0f, 100.0f, 0.0f, "%"), P::linear),
        scaled (P::number ("lowcut", "LOW CUT", 20.0f, 500.0f, 20.0f, "Hz"), P::logarithmic),
        scaled (P::number ("highcut", "HIGH CUT", 2000.0f, 20000.0f, 20000.0f, "Hz"), P::logarithmic),
        scaled (P::number ("mix", "MIX", 0.0f, 100.0f, 100.0f, "%"), P::linear),
        scaled (P::number ("out", "OUTPUT", -24.0f, 24.0f, 0.0f, "dB"), P::decibel),
        P::choice ("model", "Flavour", { "Tape", "Tube", "Iron", "Diode", "Fold" }, 0),
        P::toggle ("auto", "Auto gain", true),
        P::toggle ("bypass", "Bypass", false),
    };
}

ov::LiteTable liteTable()
{
    return {
        { { modelIndex, 0.0f }, { autoIndex, 1.0f } },
        {
            { driveIndex, "Drive" },
            { toneIndex, "Tone" },
            { mixIndex, "Mix" },
            { outIndex, "Output" },
            { bypassIndex, "Bypass" },
        },
    };
}

} // namespace sat
