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
    return {
        scaled (P::number ("ocSub1", minusName ("OCT ", "1"), 0.0f, 100.0f, 70.0f, "%"), P::linear),
        scaled (P::number ("ocSub2", minusName ("OCT ", "2"), 0.0f, 100.0f, 0.0f, "%"), P::linear),
        scaled (P::number ("ocUp", "OCT +1", 0.0f, 100.0f, 0.0f, "%"), P::linear),
        scaled (P::number ("ocDry", "DRY", 0.0f, 100.0f, 100.0f, "%"), P::linear),
        scaled (P::number ("phRate", "RATE", 0.02f, 10.0f, 0.5f, "Hz"), P::logarithmic),
        scaled (P::number ("phDepth", "DEPTH", 0.0f, 100.0f, 60.0f, "%"), P::linear),
        scaled (P::number ("phCentre", "CENTRE", 100.0f, 4000.0f, 700.0f, "Hz"), P::logarithmic),
        scaled (P::number ("phFeedback", "FEEDBACK", -95.0f, 95.0f, 30.0f, "%"), P::linear),
        scaled (P::number ("phMix", "PHASE MIX", 0.0f, 100.0f, 50.0f, "%"), P::linear),
        scaled (P::number ("flRate", "RATE", 0.02f, 10.0f, 0.25f, "Hz"), P::logarithmic),
        scaled (P::number ("flDepth", "DEPTH", 0.0f, 100.0f, 70.0f, "%"), P::linear),
        scaled (P::number ("flManual", "MANUAL", 0.2f, 10.0f, 2.0f, "ms"), P::time),
        scaled (P::number ("flFeedback", "FEEDBACK", -95.0f, 95.0f, 50.0f, "%"), P::linear),
        scaled (P::number ("flMix", "FLANGE MIX", 0.0f, 100.0f, 50.0f, "%"), P::linear),
        scaled (P::number ("chRate", "RATE", 0.05f, 10.0f, 0.5f, "Hz"), P::logarithmic),
        scaled (P::number ("chDepth", "DEPTH", 0.0f, 100.0f, 45.0f, "%"), P::linear),
        scaled (P::number ("chTone", "TONE", 1000.0f, 16000.0f, 9000.0f, "Hz"), P::logarithmic),
        scaled (P::number ("chMix", "CHORUS MIX", 0.0f, 100.0f, 45.0f, "%"), P::linear),
        scaled (P::number ("vbRate", "RATE", 0.5f, 12.0f, 5.5f, "Hz"), P::logarithmic),
        scaled (P::number ("vbDepth", "DEPTH", 0.0f, 100.0f, 30.0f, "%"), P::linear),
        scaled (P::number ("vbRise", "RISE", 0.0f, 2000.0f, 0.0f, "ms"), P::time),
        scaled (P::number ("trRate", "RATE", 0.1f, 20.0f, 5.0f, "Hz"), P::logarithmic),
        scaled (P::number ("trDepth", "DEPTH", 0.0f, 100.0f, 60.0f, "%"), P::linear),
        scaled (P::number ("trShape", "SHAPE", 0.0f, 100.0f, 0.0f, "%"), P::linear),
        scaled (P::number ("roDrive", "DRIVE", 0.0f, 100.0f, 20.0f, "%"), P::linear),
        scaled (P::number ("roBalance", "BALANCE", -100.0f, 100.0f, 0.0f, "%"), P::linear),
        scaled (P::number ("roDist", "MIC DISTANCE", 0.0f, 100.0f, 40.0f, "%"), P::linear),
        scaled (P::number ("tempo", "TEMPO", 40.0f, 240.0f, 120.0f, "BPM"), P::linear),
        scaled (P::number ("mix", "MIX", 0.0f, 100.0f, 100.0f, "%"), P::linear),
        scaled (P::number ("out", "OUTPUT", -24.0f, 24.0f, 0.0f, "dB"), P::decibel),
        P::choice ("phStages", "Stages", { "4", "6", "8", "12" }, 0),
        P::choice ("chMode", "Voices", { "Stereo", "Tri", "Dimension" }, 0),
        P::choice ("trType", "Type", { "Amp", "Pan", "Harmonic" }, 0),
        P::choice ("roSpeed", "Speed", { "Slow", "Fast", "Brake" }, 0),
        P::toggle ("ocOn", "Off", false),
        P::toggle ("phOn", "Off", false),
        P::toggle ("flOn", "Off", false),
        P::toggle ("chOn", "Off", true),
        P::toggle ("vbOn", "Off", false),
        P::toggle ("trOn", "Off", false),
        P::toggle ("roOn", "Off", false),
        P::toggle ("sync", "Sync", false),
        P::toggle ("bypass", "Bypass", false),
    };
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
