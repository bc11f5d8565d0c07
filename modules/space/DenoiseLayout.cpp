/*
 * Defines the denoiser's ten parameters and the strip's smaller table, which shows three of them
 * and sets mode and quality itself.
 */
#include "DenoiseLayout.h"

namespace denoise
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    // The rows must stay in the order of the index enum, because values are looked up by position.
    return ov::layoutOf ({
        { "reduction", "REDUCTION", 0.0f, 40.0f, 12.0f, "dB", P::decibel },
        { "threshold", "THRESHOLD", -12.0f, 18.0f, 4.0f, "dB", P::decibel },
        ov::percentRow ("smoothing", "SMOOTHING", 50.0f),
        ov::releaseRow (0.0f, 500.0f, 120.0f),
        { "tilt", "TILT", -100.0f, 100.0f, 0.0f, "%", P::linear },
        ov::mixRow (100.0f),
        ov::outputRow(),
        { "mode", "Noise", { "Learned", "Adaptive" }, 0 },
        { "quality", "Quality", { "Fast", "Balanced", "Fine" }, 1 },
        ov::bypassRow(),
    });
}

ov::LiteTable liteTable()
{
    // Choices count from 0, so the two ones mean Adaptive and Balanced.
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
