/*
 * Declares the auto filter's full parameter list and the reduced strip version that is drawn from
 * it, both tied together by the index enum.
 */
#include "AfilterLayout.h"

namespace afilter
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    // Rows have to stand in the order of the index enum, because the engine reads values by
    // position. The order of the choices matters as well: div selects an entry of the engine's
    // divBeats, and its default 4 is "1/4".
    return ov::layoutOf ({
        ov::frequencyRow (20.0f, 20000.0f, 900.0f),
        ov::percentRow ("res", "RESONANCE", 35.0f),
        ov::percentRow ("drive", "DRIVE", 0.0f),
        { "depth", "LFO DEPTH", 0.0f, 5.0f, 2.0f, "oct", P::linear },
        { "rate", "LFO RATE", 0.01f, 30.0f, 0.25f, "Hz", P::logarithmic },
        { "amount", "ENV AMOUNT", -6.0f, 6.0f, 0.0f, "oct", P::linear },
        ov::mixRow (100.0f),
        ov::outputRow (-3.0f),
        ov::tempoRow(),
        { "phase", "LFO PHASE", 0.0f, 180.0f, 30.0f, "deg", P::linear },
        { "sens", "ENV SENS", -24.0f, 24.0f, 0.0f, "dB", P::decibel },
        { "attack", "ENV ATTACK", 0.1f, 200.0f, 5.0f, "ms", P::time },
        { "release", "ENV RELEASE", 10.0f, 2000.0f, 150.0f, "ms", P::time },
        { "circuit", "Circuit", { "Clean", "Ladder", "Bite" }, 0 },
        { "type", "Type", { "LP", "HP", "BP", "Notch", "Peak" }, 0 },
        { "slope", "Slope", { "12", "24" }, 1 },
        { "shape", "LFO", { "Sine", "Tri", "Saw up", "Saw dn", "Square", "S&H", "Drift" }, 0 },
        { "div", "Per", { "4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/8", "1/8 T", "1/16" }, 4 },
        ov::syncRow(),
        { "key", "Ext key", false },
        ov::bypassRow(),
    });
}

ov::LiteTable liteTable()
{
    // The first list holds fixed values, given as choice positions, so slope 1 means "24"; the
    // second names the controls left to the user.
    return {
        { { typeIndex, 0.0f }, { circuitIndex, 0.0f }, { slopeIndex, 1.0f }, { shapeIndex, 0.0f }, { syncIndex, 1.0f }, { keyIndex, 0.0f } },
        {
            { freqIndex, "Frequency" },
            { resIndex, "Resonance" },
            { depthIndex, "Depth" },
            { divIndex, "Note" },
            { mixIndex, "Mix" },
            { bypassIndex, "Bypass" },
        },
    };
}

} // namespace afilter
