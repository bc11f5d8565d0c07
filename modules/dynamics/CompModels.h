#pragma once

namespace comp
{

/** One circuit the compressor can behave like. */
struct Model
{
    const char* name;
    bool rms;          // the detector reads power over 8 ms instead of the peak
    bool feedback;     // the level is read after the gain element; no look-ahead
    double minKnee;    // dB: the knee is never harder than this
    double attack;     // scale on the Attack control
    double minAttack;  // ms: the fastest this circuit goes
    double release;    // scale on the Release control
    int colour;        // 0 none, 1 odd, 2 even harmonics from the gain element
    double amount;     // how much colour
    bool twoStage;     // part of the reduction lets go fast, the rest slowly (optical cell)
    bool progressive;  // the ratio grows with the overshoot (variable-mu valve)
};

constexpr int modelCount = 5;

/** Clean, VCA, FET, Opto, Vari-Mu: the Model parameter's choices, in order. */
extern const Model models[modelCount];

/** 20 / ln 10: dB = LN x ln(gain). */
constexpr double LN = 8.685889638065035;

/** 20 log10 2: dB = DB2 x log2(gain). */
constexpr double DB2 = 6.020599913279624;

/** What a coloured model adds to the delay: the 4x oversampler (80) and one sample of Adaa. */
constexpr int COLOUR_LATENCY = 81;

/** How far a level d dB sits above the threshold, with the corner rounded over knee dB. */
double over (double d, double knee);

/** Static gain in dB (0 or less) for a level, as the per-sample gain computer makes it. */
double reduction (int model, double level, double threshold, double ratio, double knee, double range);

} // namespace comp
