#include "DeessLayout.h"

namespace deess
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    return ov::layoutOf ({
        ov::frequencyRow (2000.0f, 12000.0f, 6500.0f),
        { "width", "WIDTH", 0.3f, 3.0f, 1.2f, "oct", P::logarithmic },
        { "thr", "THRESHOLD", -60.0f, 0.0f, -14.0f, "dB", P::decibel },
        { "range", "RANGE", 0.0f, 24.0f, 8.0f, "dB", P::decibel },
        { "rel", "RELEASE", 10.0f, 500.0f, 60.0f, "ms", P::time },
        ov::mixRow (100.0f),
        ov::outputRow(),
        ov::lookaheadRow (0.0f, 10.0f, 2.0f),
        ov::stereoLinkRow(),
        { "mode", "Reduce", { "Wideband", "Split band", "Dynamic bell" }, 1 },
        { "detect", "Detect", { "Relative", "Absolute" }, 0 },
        ov::bypassRow(),
    });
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
