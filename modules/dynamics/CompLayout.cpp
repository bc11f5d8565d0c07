/*
 * Defines the compressor's full parameter table and the smaller strip view of it, which the
 * header's liteLayout and liteMap apply to that table. Both rely on the index enum, so rows and
 * enum entries must change together.
 */
#include "CompLayout.h"

namespace comp
{

std::vector<ov::ParamSpec> fullLayout()
{
    // Rows carry no index, so position alone ties them to the enum: "ratio" comes second because
    // ratioIndex is 1.
    return ov::layoutOf ({
        { "thr", "Threshold", -60.0f, 0.0f, -18.0f, "dB" },
        { "ratio", "Ratio", 1.0f, 20.0f, 3.0f, "" },
        { "att", "Attack", 0.05f, 250.0f, 10.0f, "ms" },
        { "rel", "Release", 10.0f, 2500.0f, 120.0f, "ms" },
        { "knee", "Knee", 0.0f, 24.0f, 8.0f, "dB" },
        { "makeup", "Make-up", -12.0f, 24.0f, 0.0f, "dB" },
        { "range", "Range", 0.0f, 60.0f, 60.0f, "dB" },
        { "look", "Lookahead", 0.0f, 20.0f, 0.0f, "ms" },
        { "scf", "Side-chain low cut", 20.0f, 500.0f, 20.0f, "Hz" },
        { "link", "Stereo link", 0.0f, 100.0f, 100.0f, "%" },
        { "mix", "Mix", 0.0f, 100.0f, 100.0f, "%" },
        { "out", "Output", -24.0f, 24.0f, 0.0f, "dB" },
        { "model", "Model", { "Clean", "VCA", "FET", "Opto", "Vari-Mu" }, 0 },
        { "autoGain", "Auto gain", true },
        { "autoRel", "Auto release", false },
        ov::bypassRow(),
    });
}

ov::LiteTable liteTable()
{
    // Pinned values first, with model 0 being the choice "Clean"; then the controls in strip
    // order.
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
