#include "CompLayout.h"

namespace comp
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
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

ov::LiteTable liteTable()
{
    return {
        { { modelIndex, 0.0f }, { autoGainIndex, 1.0f }, { autoRelIndex, 0.0f } },
        {
            { thrIndex },
            { ratioIndex },
            { attIndex },
            { relIndex },
            { outIndex },
            { bypassIndex },
        },
    };
}

} // namespace comp
