#include "DenoiseLayout.h"

namespace denoise
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    return {
        scaled (P::number ("reduction", "REDUCTION", 0.0f, 40.0f, 12.0f, "dB"), P::decibel),
        scaled (P::number ("threshold", "THRESHOLD", -12.0f, 18.0f, 4.0f, "dB"), P::decibel),
        scaled (P::number ("smoothing", "SMOOTHING", 0.0f, 100.0f, 50.0f, "%"), P::linear),
        scaled (P::number ("release", "RELEASE", 0.0f, 500.0f, 120.0f, "ms"), P::time),
        scaled (P::number ("tilt", "TILT", -100.0f, 100.0f, 0.0f, "%"), P::linear),
        scaled (P::number ("mix", "MIX", 0.0f, 100.0f, 100.0f, "%"), P::linear),
        scaled (P::number ("out", "OUTPUT", -24.0f, 24.0f, 0.0f, "dB"), P::decibel),
        P::choice ("mode", "Noise", { "Learned", "Adaptive" }, 0),
        P::choice ("quality", "Quality", { "Fast", "Balanced", "Fine" }, 1),
        P::toggle ("bypass", "Bypass", false),
    };
}

ov::LiteTable liteTable()
{
    return {
        { { modeIndex, 1.0f }, { qualityIndex, 1.0f } },
        {
            { reductionIndex, "Reduction" },
            { thresholdIndex, "Sensitivity" },
            { bypassIndex, "Bypass" },
        },
    };
}

} // namespace denoise
