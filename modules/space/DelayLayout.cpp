/*
 * Builds the delay's parameter rows and the strip's smaller table, which points into those rows by
 * position; the header's liteLayout and liteMap join the two.
 */
#include "DelayLayout.h"

namespace delay
{

// Row order must match the enum in the header: a row moved here alone would shift what each index
// reads.
std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    // Feedback goes past 100 %, where letGoOfResidue returns early and the repeats are not let go.
    return ov::layoutOf ({
        { "time", "TIME", 1.0f, 2000.0f, 380.0f, "ms", P::time },
        ov::tempoRow(),
        { "feedback", "FEEDBACK", 0.0f, 110.0f, 42.0f, "%", P::linear },
        ov::lowCutRow (20.0f, 2000.0f, 120.0f),
        ov::highCutRow (500.0f, 20000.0f, 7000.0f),
        ov::percentRow ("duck", "DUCKING", 0.0f),
        ov::mixRow (28.0f),
        ov::outputRow(),
        { "spread", "SPREAD", -100.0f, 100.0f, 50.0f, "", P::linear },
        ov::percentRow ("moddepth", "MOD DEPTH", 0.0f),
        { "modrate", "MOD RATE", 0.05f, 10.0f, 0.6f, "Hz", P::logarithmic },
        { "width", "WIDTH", 0.0f, 200.0f, 100.0f, "%", P::linear },
        { "flavour", "Flavour", { "Digital", "Tape", "Analog", "Diffuse" }, 1 },
        { "mode", "Mode", { "Stereo", "Ping-pong", "Dual" }, 0 },
        { "div", "Note", { "1/2", "1/4", "1/8", "1/8 D", "1/8 T", "1/16" }, 2 },
        ov::syncRow(),
        { "hold", "Hold", false },
        ov::bypassRow(),
    });
}

ov::LiteTable liteTable()
{
    // Choice values count from 0 in fullLayout's lists, so flavour 1 is Tape and mode 0 Stereo;
    // reordering those lists would change the strip's sound.
    return {
        { { syncIndex, 1.0f }, { flavourIndex, 1.0f }, { modeIndex, 0.0f } },
        {
            { divIndex, "Note" },
            { feedbackIndex, "Feedback" },
            { highcutIndex, "Tone" },
            { mixIndex, "Mix" },
            { bypassIndex, "Bypass" },
        },
    };
}

} // namespace delay
