/*
 * Defines the full parameter list, a six-control subset, and the map that carries the subset's
 * values to their full positions. The subset copies its specs from the full list, so ranges and
 * defaults agree. The three are tied by position alone, so list order, index constants and map
 * slots must change together.
 */
#include "CompLayout.h"

namespace comp
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    // A row's place must equal its index constant, from thr at 0 to bypass at 15, because
    // parameters are read by position.
    return {
        P::number ("thr", "Threshold", -60.0f, 0.0f, -18.0f, "dB"),
        P::number ("ratio", "Ratio", 1.0f, 20.0f, 3.0f, ""),
        P::number ("att", "Attack", 0.05f, 250.0f, 10.0f, "ms"),
        P::number ("rel", "Release", 10.0f, 2500.0f, 120.0f, "ms"),
        P::number ("knee", "Knee", 0.0f, 24.0f, 8.0f, "dB"),
        P::number ("makeup", "Make-up", -12.0f, 24.0f, 0.0f, "dB"),
        P::number ("range", "Range", 0.0f, 60.0f, 60.0f, "dB"),
        P::number ("look", "Lookahead", 0.0f, 20.0f, 0.0f, "ms"),
        P::number ("scf", "Side-chain low cut", 20.0f, 500.0f, 20.0f, "Hz"),
        P::number ("link", "Stereo link", 0.0f, 100.0f, 100.0f, "%"),
        P::number ("mix", "Mix", 0.0f, 100.0f, 100.0f, "%"),
        P::number ("out", "Output", -24.0f, 24.0f, 0.0f, "dB"),
        P::choice ("model", "Model", { "Clean", "VCA", "FET", "Opto", "Vari-Mu" }, 0),
        P::toggle ("autoGain", "Auto gain", true),
        P::toggle ("autoRel", "Auto release", false),
        P::toggle ("bypass", "Bypass", false),
    };
}

std::vector<ov::ParamSpec> liteLayout()
{
    const auto full = fullLayout();
    return {
        full[thrIndex],
        full[ratioIndex],
        full[attIndex],
        full[relIndex],
        full[outIndex],
        full[bypassIndex],
    };
}

ov::LiteMap liteMap()
{
    ov::LiteMap map (fullLayout());
    // Slots follow liteLayout's order, so slot 4 sets full index 11, the output; the model pin 0
    // is Clean.
    map.pin (modelIndex, 0.0f)
        .pin (autoGainIndex, 1.0f)
        .pin (autoRelIndex, 0.0f)
        .add (0, ov::setFull (thrIndex))
        .add (1, ov::setFull (ratioIndex))
        .add (2, ov::setFull (attIndex))
        .add (3, ov::setFull (relIndex))
        .add (4, ov::setFull (outIndex))
        .add (5, ov::setFull (bypassIndex));
    return map;
}

} // namespace comp
