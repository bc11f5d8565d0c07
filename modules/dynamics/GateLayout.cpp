#include "GateLayout.h"

namespace gate
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    return {
        scaled (P::number ("threshold", "THRESHOLD", -80.0f, 0.0f, -26.0f, "dB"), P::decibel),
        scaled (P::number ("range", "RANGE", 0.0f, 80.0f, 40.0f, "dB"), P::decibel),
        scaled (P::number ("attack", "ATTACK", 0.01f, 100.0f, 0.1f, "ms"), P::time),
        scaled (P::number ("hold", "HOLD", 1.0f, 2000.0f, 60.0f, "ms"), P::time),
        scaled (P::number ("release", "RELEASE", 5.0f, 4000.0f, 180.0f, "ms"), P::time),
        scaled (P::number ("hyst", "HYSTERESIS", 0.0f, 12.0f, 4.0f, "dB"), P::decibel),
        scaled (P::number ("mix", "MIX", 0.0f, 100.0f, 100.0f, "%"), P::linear),
        scaled (P::number ("out", "OUTPUT", -24.0f, 24.0f, 0.0f, "dB"), P::decibel),
        scaled (P::number ("ratio", "RATIO", 1.1f, 10.0f, 2.0f, ""), P::logarithmic),
        scaled (P::number ("knee", "KNEE", 0.0f, 24.0f, 6.0f, "dB"), P::decibel),
        scaled (P::number ("look", "LOOKAHEAD", 0.0f, 10.0f, 2.0f, "ms"), P::time),
        scaled (P::number ("keyhp", "KEY HIGH-PASS", 20.0f, 8000.0f, 20.0f, "Hz"), P::logarithmic),
        scaled (P::number ("keylp", "KEY LOW-PASS", 200.0f, 20000.0f, 20000.0f, "Hz"), P::logarithmic),
        scaled (P::number ("link", "STEREO LINK", 0.0f, 100.0f, 100.0f, "%"), P::linear),
        P::choice ("mode", "Mode", { "Gate", "Expander", "Duck" }, 0),
        P::toggle ("ext", "Ext key", false),
        P::toggle ("listen", "Key listen", false),
        P::toggle ("bypass", "Bypass", false),
    };
}

ov::LiteTable liteTable()
{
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
