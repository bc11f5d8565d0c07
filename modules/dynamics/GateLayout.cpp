/*
 * Builds the gate's full parameter table and the strip's shorter one, which fixes two rows and
 * names four others by index.
 */
#include "GateLayout.h"

namespace gate
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    // Rows stand in the order of the header's index enum; move one here alone and code that reads
    // by index gets another control's value.
    return ov::layoutOf ({
        { "threshold", "THRESHOLD", -80.0f, 0.0f, -26.0f, "dB", P::decibel },
        { "range", "RANGE", 0.0f, 80.0f, 40.0f, "dB", P::decibel },
        { "attack", "ATTACK", 0.01f, 100.0f, 0.1f, "ms", P::time },
        { "hold", "HOLD", 1.0f, 2000.0f, 60.0f, "ms", P::time },
        ov::releaseRow (5.0f, 4000.0f, 180.0f),
        { "hyst", "HYSTERESIS", 0.0f, 12.0f, 4.0f, "dB", P::decibel },
        ov::mixRow (100.0f),
        ov::outputRow(),
        { "ratio", "RATIO", 1.1f, 10.0f, 2.0f, "", P::logarithmic },
        { "knee", "KNEE", 0.0f, 24.0f, 6.0f, "dB", P::decibel },
        ov::lookaheadRow (0.0f, 10.0f, 2.0f),
        { "keyhp", "KEY HIGH-PASS", 20.0f, 8000.0f, 20.0f, "Hz", P::logarithmic },
        { "keylp", "KEY LOW-PASS", 200.0f, 20000.0f, 20000.0f, "Hz", P::logarithmic },
        ov::stereoLinkRow(),
        { "mode", "Mode", { "Gate", "Expander", "Duck" }, 0 },
        { "ext", "Ext key", false },
        { "listen", "Key listen", false },
        ov::bypassRow(),
    });
}

ov::LiteTable liteTable()
{
    // Mode 0 is Gate because that name comes first in the mode row, so reordering the names would
    // change what the strip runs.
    return {
        { { modeIndex, 0.0f }, { extIndex, 0.0f } },
        {
            { thresholdIndex },
            { rangeIndex },
            { releaseIndex },
            { bypassIndex },
        },
    };
}

} // namespace gate
