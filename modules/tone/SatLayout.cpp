/*
 * Builds the saturator's parameter rows and picks the strip's controls from them by position.
 */
#include "SatLayout.h"

namespace sat
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    // The rows must keep the order of the index enum: a row moved only here would make modelIndex
    // and its neighbours point at other parameters.
    return ov::layoutOf ({
        { "drive", "DRIVE", 0.0f, 36.0f, 10.0f, "dB", P::decibel },
        { "bias", "BIAS", -100.0f, 100.0f, 0.0f, "%", P::linear },
        { "tone", "TONE", -100.0f, 100.0f, 0.0f, "%", P::linear },
        ov::lowCutRow (20.0f, 500.0f, 20.0f),
        ov::highCutRow (2000.0f, 20000.0f, 20000.0f),
        ov::mixRow (100.0f),
        ov::outputRow(),
        { "model", "Flavour", { "Tape", "Tube", "Iron", "Diode", "Fold" }, 0 },
        { "auto", "Auto gain", true },
        ov::bypassRow(),
    });
}

ov::LiteTable liteTable()
{
    // Fixed values: choice 0 is Tape, 1 is on.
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
