#include "DelayLayout.h"

namespace delay
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    return {
        scaled (P::number ("time", "TIME", 1.0f, 2000.0f, 380.0f, "ms"), P::time),
        scaled (P::number ("tempo", "TEMPO", 40.0f, 240.0f, 120.0f, "BPM"), P::linear),
        scaled (P::number ("feedback", "FEEDBACK", 0.0f, 110.0f, 42.0f, "%"), P::linear),
        scaled (P::number ("lowcut", "LOW CUT", 20.0f, 2000.0f, 120.0f, "Hz"), P::logarithmic),
        scaled (P::number ("highcut", "HIGH CUT", 500.0f, 20000.0f, 7000.0f, "Hz"), P::logarithmic),
        scaled (P::number ("duck", "DUCKING", 0.0f, 100.0f, 0.0f, "%"), P::linear),
        scaled (P::number ("mix", "MIX", 0.0f, 100.0f, 28.0f, "%"), P::linear),
        scaled (P::number ("out", "OUTPUT", -24.0f, 24.0f, 0.0f, "dB"), P::decibel),
        scaled (P::number ("spread", "SPREAD", -100.0f, 100.0f, 50.0f, ""), P::linear),
        scaled (P::number ("moddepth", "MOD DEPTH", 0.0f, 100.0f, 0.0f, "%"), P::linear),
        scaled (P::number ("modrate", "MOD RATE", 0.05f, 10.0f, 0.6f, "Hz"), P::logarithmic),
        scaled (P::number ("width", "WIDTH", 0.0f, 200.0f, 100.0f, "%"), P::linear),
        P::choice ("flavour", "Flavour", { "Digital", "Tape", "Analog", "Diffuse" }, 1),
        P::choice ("mode", "Mode", { "Stereo", "Ping-pong", "Dual" }, 0),
        P::choice ("div", "Note", { "1/2", "1/4", "1/8", "1/8 D", "1/8 T", "1/16" }, 2),
        P::toggle ("sync", "Sync", false),
        P::toggle ("hold", "Hold", false),
        P::toggle ("bypass", "Bypass", false),
    };
}

ov::LiteTable liteTable()
{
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
