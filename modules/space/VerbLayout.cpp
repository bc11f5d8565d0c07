/*
 * Declares the reverb's parameter rows and picks the few that the strip shows, both tied together
 * by the index enum.
 */
#include "VerbLayout.h"

namespace verb
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    // Rows must stay in the order of the enum, since liteTable() addresses them by position. The
    // flavour names likewise follow the order of build(), so default 1 is Hall in both.
    return ov::layoutOf ({
        { "predelay", "PRE-DELAY", 0.0f, 250.0f, 20.0f, "ms", P::time },
        ov::percentRow ("size", "SIZE", 55.0f),
        { "decay", "DECAY", 0.2f, 20.0f, 2.2f, "s", P::time },
        ov::percentRow ("damping", "DAMPING", 40.0f),
        ov::percentRow ("diffusion", "DIFFUSION", 80.0f),
        ov::percentRow ("width", "WIDTH", 100.0f),
        ov::mixRow (30.0f),
        ov::outputRow(),
        { "bass", "BASS", 0.25f, 2.5f, 1.2f, "", P::logarithmic },
        ov::percentRow ("mod", "MODULATION", 30.0f),
        ov::lowCutRow (20.0f, 1000.0f, 80.0f),
        ov::highCutRow (1000.0f, 20000.0f, 12000.0f),
        { "flavour", "Flavour", { "Room", "Hall", "Chamber", "Ambience", "Plate" }, 1 },
        { "hold", "Hold tail", false },
        ov::bypassRow(),
    });
}

ov::LiteTable liteTable()
{
    // The first list pins flavour to 1, Hall; the second gives the strip's controls in order.
    return {
        { { flavourIndex, 1.0f } },
        {
            { decayIndex, "Decay" },
            { sizeIndex, "Size" },
            { dampingIndex, "Tone" },
            { mixIndex, "Mix" },
            { bypassIndex },
        },
    };
}

} // namespace verb
