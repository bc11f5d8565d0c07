#include "VerbLayout.h"

namespace verb
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    return {
        scaled (P::number ("predelay", "PRE-DELAY", 0.0f, 250.0f, 20.0f, "ms"), P::time),
        scaled (P::number ("size", "SIZE", 0.0f, 100.0f, 55.0f, "%"), P::linear),
        scaled (P::number ("decay", "DECAY", 0.2f, 20.0f, 2.2f, "s"), P::time),
        scaled (P::number ("damping", "DAMPING", 0.0f, 100.0f, 40.0f, "%"), P::linear),
        scaled (P::number ("diffusion", "DIFFUSION", 0.0f, 100.0f, 80.0f, "%"), P::linear),
        scaled (P::number ("width", "WIDTH", 0.0f, 100.0f, 100.0f, "%"), P::linear),
        scaled (P::number ("mix", "MIX", 0.0f, 100.0f, 30.0f, "%"), P::linear),
        scaled (P::number ("out", "OUTPUT", -24.0f, 24.0f, 0.0f, "dB"), P::decibel),
        scaled (P::number ("bass", "BASS", 0.25f, 2.5f, 1.2f), P::logarithmic),
        scaled (P::number ("mod", "MODULATION", 0.0f, 100.0f, 30.0f, "%"), P::linear),
        scaled (P::number ("lowcut", "LOW CUT", 20.0f, 1000.0f, 80.0f, "Hz"), P::logarithmic),
        scaled (P::number ("highcut", "HIGH CUT", 1000.0f, 20000.0f, 12000.0f, "Hz"), P::logarithmic),
        P::choice ("flavour", "Flavour", { "Room", "Hall", "Chamber", "Ambience", "Plate" }, 1),
        P::toggle ("hold", "Hold tail", false),
        P::toggle ("bypass", "Bypass", false),
    };
}

std::vector<ov::ParamSpec> liteLayout()
{
    using P = ov::ParamSpec;
    return {
        scaled (P::number ("decay", "Decay", 0.2f, 20.0f, 2.2f, "s"), P::time),
        scaled (P::number ("size", "Size", 0.0f, 100.0f, 55.0f, "%"), P::linear),
        scaled (P::number ("damping", "Tone", 0.0f, 100.0f, 40.0f, "%"), P::linear),
        scaled (P::number ("mix", "Mix", 0.0f, 100.0f, 30.0f, "%"), P::linear),
        P::toggle ("bypass", "Bypass", false),
    };
}

ov::LiteMap liteMap()
{
    const ov::LiteTable table {
        { { flavourIndex, 1.0f } },
        { { decayIndex }, { sizeIndex }, { dampingIndex }, { mixIndex }, { bypassIndex } },
    };
    return table.map (fullLayout());
}

} // namespace verb
