#include "FxboardLayout.h"

namespace fxboard
{

namespace
{
/** Display names with the true minus sign (U+2212), written as UTF-8 bytes. */
juce::String minusName (const char* before, const char* after)
{
    return juce::String (before) + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + juce::String (after);
}
} // namespace

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    return ov::layoutOf ({
        { "ocSub1", minusName ("OCT ", "1"), 0.0f, 100.0f, 70.0f, "%", P::linear },
        { "ocSub2", minusName ("OCT ", "2"), 0.0f, 100.0f, 0.0f, "%", P::linear },
        { "ocUp", "OCT +1", 0.0f, 100.0f, 0.0f, "%", P::linear },
        { "ocDry", "DRY", 0.0f, 100.0f, 100.0f, "%", P::linear },
        { "phRate", "RATE", 0.02f, 10.0f, 0.5f, "Hz", P::logarithmic },
        { "phDepth", "DEPTH", 0.0f, 100.0f, 60.0f, "%", P::linear },
        { "phCentre", "CENTRE", 100.0f, 4000.0f, 700.0f, "Hz", P::logarithmic },
        { "phFeedback", "FEEDBACK", -95.0f, 95.0f, 30.0f, "%", P::linear },
        { "phMix", "PHASE MIX", 0.0f, 100.0f, 50.0f, "%", P::linear },
        { "flRate", "RATE", 0.02f, 10.0f, 0.25f, "Hz", P::logarithmic },
        { "flDepth", "DEPTH", 0.0f, 100.0f, 70.0f, "%", P::linear },
        { "flManual", "MANUAL", 0.2f, 10.0f, 2.0f, "ms", P::time },
        { "flFeedback", "FEEDBACK", -95.0f, 95.0f, 50.0f, "%", P::linear },
        { "flMix", "FLANGE MIX", 0.0f, 100.0f, 50.0f, "%", P::linear },
        { "chRate", "RATE", 0.05f, 10.0f, 0.5f, "Hz", P::logarithmic },
        { "chDepth", "DEPTH", 0.0f, 100.0f, 45.0f, "%", P::linear },
        { "chTone", "TONE", 1000.0f, 16000.0f, 9000.0f, "Hz", P::logarithmic },
        { "chMix", "CHORUS MIX", 0.0f, 100.0f, 45.0f, "%", P::linear },
        { "vbRate", "RATE", 0.5f, 12.0f, 5.5f, "Hz", P::logarithmic },
        { "vbDepth", "DEPTH", 0.0f, 100.0f, 30.0f, "%", P::linear },
        { "vbRise", "RISE", 0.0f, 2000.0f, 0.0f, "ms", P::time },
        { "trRate", "RATE", 0.1f, 20.0f, 5.0f, "Hz", P::logarithmic },
        { "trDepth", "DEPTH", 0.0f, 100.0f, 60.0f, "%", P::linear },
        { "trShape", "SHAPE", 0.0f, 100.0f, 0.0f, "%", P::linear },
        { "roDrive", "DRIVE", 0.0f, 100.0f, 20.0f, "%", P::linear },
        { "roBalance", "BALANCE", -100.0f, 100.0f, 0.0f, "%", P::linear },
        { "roDist", "MIC DISTANCE", 0.0f, 100.0f, 40.0f, "%", P::linear },
        ov::tempoRow(),
        ov::mixRow (100.0f),
        ov::outputRow(),
        { "phStages", "Stages", { "4", "6", "8", "12" }, 0 },
        { "chMode", "Voices", { "Stereo", "Tri", "Dimension" }, 0 },
        { "trType", "Type", { "Amp", "Pan", "Harmonic" }, 0 },
        { "roSpeed", "Speed", { "Slow", "Fast", "Brake" }, 0 },
        { "ocOn", "Off", false },
        { "phOn", "Off", false },
        { "flOn", "Off", false },
        { "chOn", "Off", true },
        { "vbOn", "Off", false },
        { "trOn", "Off", false },
        { "roOn", "Off", false },
        { "sync", "Sync", false },
        ov::bypassRow(),
    });
}

ov::LiteTable liteTable()
{
    return {
        { { ocOnIndex, 0.0f }, { flOnIndex, 0.0f }, { vbOnIndex, 0.0f }, { roOnIndex, 0.0f }, { syncIndex, 0.0f } },
        {
            { chOnIndex, "Chorus" },
            { chMixIndex, "Chorus mix" },
            { phOnIndex, "Phaser" },
            { phMixIndex, "Phaser mix" },
            { trOnIndex, "Tremolo" },
            { trDepthIndex, "Tremolo depth" },
            { mixIndex, "Mix" },
            { bypassIndex, "Bypass" },
        },
    };
}

} // namespace fxboard
