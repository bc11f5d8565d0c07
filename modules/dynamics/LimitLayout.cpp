/*
 * Builds the limiter's full parameter list and the strip's smaller selection from it. The
 * selection refers to rows by position, so the list must keep the order of the index constants.
 */
#include "LimitLayout.h"

namespace limit
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    return ov::layoutOf ({
        { "gain", "GAIN", 0.0f, 24.0f, 6.0f, "dB", P::decibel },
        { "ceiling", "CEILING", -12.0f, 0.0f, -1.0f, "dB", P::decibel },
        ov::lookaheadRow (0.1f, 10.0f, 1.5f),
        ov::percentRow ("attack", "ATTACK", 100.0f),
        ov::releaseRow (1.0f, 1000.0f, 150.0f),
        ov::stereoLinkRow(),
        { "out", "OUTPUT", -24.0f, 0.0f, 0.0f, "dB", P::decibel },
        { "style", "Style", { "Transparent", "Punch", "Loud", "Smooth", "Vintage" }, 0 },
        { "auto", "Auto release", true },
        { "tp", "True peak", true },
        ov::bypassRow(),
    });
}

ov::LiteTable liteTable()
{
    // Style 0 is the first name in the choice list, so reordering those names changes what the
    // strip runs.
    return {
        { { styleIndex, 0.0f }, { tpIndex, 1.0f }, { autoIndex, 1.0f } },
        {
            { gainIndex },
            { ceilingIndex },
            { bypassIndex },
        },
    };
}

} // namespace limit
