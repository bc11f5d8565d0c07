#include "DeessLayout.h"

namespace deess
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    return {
        scaled (P::number ("freq", "FREQUENCY", 2000.0f, 12000.0f, 6500.0f, "Hz"), P::logarithmic),
        scaled (P::number ("width", "WIDTH", 0.3f, 3.0f, 1.2f, "oct"), P::logarithmic),
        scaled (P::number ("thr", "THRESHOLD", -60.0f, 0.0f, -14.0f, "dB"), P::decibel),
        scaled (P::number ("range", "RANGE", 0.0f, 24.0f, 8.0f, "dB"), P::decibel),
        scaled (P::number ("rel", "RELEASE", 10.0f, 500.0f, 60.0f, "ms"), P::time),
        scaled (P::number ("mix", "MIX", 0.0f, 100.0f, 100.0f, "%"), P::linear),
        scaled (P::number ("out", "OUTPUT", -24.0f, 24.0f, 0.0f, "dB"), P::decibel),
        scaled (P::number ("look", "LOOKAHEAD", 0.0f, 10.0f, 2.0f, "ms"), P::time),
        scaled (P::number ("link", "STEREO LINK", 0.0f, 100.0f, 100.0f, "%"), P::linear),
        P::choice ("mode", "Reduce", { "Wideband", "Split band", "Dynamic bell" }, 1),
        P::choice ("detect", "Detect", { "Relative", "Absolute" }, 0),
        P::toggle ("bypass", "Bypass", false),
    };
}

ov::LiteTable liteTable()
{
    return {
        { { modeIndex, 1.0f }, { detectIndex, 0.0f } },
        {
            { freqIndex, "Frequency" },
            { thrIndex, "Threshold" },
            { rangeIndex, "Range" },
            { bypassIndex, "Bypass" },
        },
    };
}

} // namespace deess
