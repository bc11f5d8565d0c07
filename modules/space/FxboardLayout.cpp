/*
 * Builds the board's full parameter list and the reduced face that the strip shows of it.
 * Parameters are found by position, so the rows of fullLayout and the enum in the header must stay
 * in the same order. liteTable refers to the same positions, and the header derives the strip's
 * layout and map from both functions.
 */
#include "FxboardLayout.h"

namespace fxboard
{

namespace
{
/** Display names with the true minus sign (U+2212), written as UTF-8 bytes. */
juce::String minusName (const char* before, const char* after)
{
    // The bytes go through CharPointer_UTF8 because juce::String takes a plain char pointer as
    // ASCII.
    return juce::String (before) + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + juce::String (after);
}
} // namespace

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    // Knobs come first, then choices, then switches; a new row needs its enum entry at the same
    // place. The Octave reads its levels by the bare positions 0 to 3, so those four rows must
    // stay at the front. Of the seven effect switches chOn alone starts on, so a fresh board plays
    // just the chorus.
    return ov::layoutOf ({
        ov::percentRow ("ocSub1", minusName ("OCT ", "1"), 70.0f),
        ov::percentRow ("ocSub2", minusName ("OCT ", "2"), 0.0f),
        ov::percentRow ("ocUp", "OCT +1", 0.0f),
        ov::percentRow ("ocDry", "DRY", 100.0f),
        { "phRate", "RATE", 0.02f, 10.0f, 0.5f, "Hz", P::logarithmic },
        ov::percentRow ("phDepth", "DEPTH", 60.0f),
        { "phCentre", "CENTRE", 100.0f, 4000.0f, 700.0f, "Hz", P::logarithmic },
        { "phFeedback", "FEEDBACK", -95.0f, 95.0f, 30.0f, "%", P::linear },
        ov::percentRow ("phMix", "PHASE MIX", 50.0f),
        { "flRate", "RATE", 0.02f, 10.0f, 0.25f, "Hz", P::logarithmic },
        ov::percentRow ("flDepth", "DEPTH", 70.0f),
        { "flManual", "MANUAL", 0.2f, 10.0f, 2.0f, "ms", P::time },
        { "flFeedback", "FEEDBACK", -95.0f, 95.0f, 50.0f, "%", P::linear },
        ov::percentRow ("flMix", "FLANGE MIX", 50.0f),
        { "chRate", "RATE", 0.05f, 10.0f, 0.5f, "Hz", P::logarithmic },
        ov::percentRow ("chDepth", "DEPTH", 45.0f),
        { "chTone", "TONE", 1000.0f, 16000.0f, 9000.0f, "Hz", P::logarithmic },
        ov::percentRow ("chMix", "CHORUS MIX", 45.0f),
        { "vbRate", "RATE", 0.5f, 12.0f, 5.5f, "Hz", P::logarithmic },
        ov::percentRow ("vbDepth", "DEPTH", 30.0f),
        { "vbRise", "RISE", 0.0f, 2000.0f, 0.0f, "ms", P::time },
        { "trRate", "RATE", 0.1f, 20.0f, 5.0f, "Hz", P::logarithmic },
        ov::percentRow ("trDepth", "DEPTH", 60.0f),
        ov::percentRow ("trShape", "SHAPE", 0.0f),
        ov::percentRow ("roDrive", "DRIVE", 20.0f),
        { "roBalance", "BALANCE", -100.0f, 100.0f, 0.0f, "%", P::linear },
        ov::percentRow ("roDist", "MIC DISTANCE", 40.0f),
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
        ov::syncRow(),
        ov::bypassRow(),
    });
}

ov::LiteTable liteTable()
{
    // The first list holds five switches at 0. With ocOn among them the strip asks for no delay,
    // and with sync off the rates come straight from their knobs. The second list gives the
    // strip's controls and their labels in order.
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
