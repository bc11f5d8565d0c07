#pragma once

#include "EqAnalyser.h"
#include "OvEngine.h"
#include "dsp/OvBiquadCoeffs.h"

namespace quarl
{

/** The EQ: low cut (12 or 24 dB/oct), low shelf, two peaks, high shelf and a 24 dB/oct high cut,
    then an output gain. Every control is smoothed and the coefficients are ramped per sample, so
    anything may move while playing. No latency; the rack crossfades its bypass around it. */
class Engine : public ov::Engine
{
public:
    Engine();
    ~Engine() override;

    void prepare (double sampleRate, int maxBlock, int numChannels) override;
    void process (juce::AudioBuffer<float>& buffer, const float* params, const ov::HostInfo* host) override;
    double tailSeconds (const float*) override { return 0.0; }
    int latency() override { return 0; }
    int update (const float*) override { return latency(); }
    void idle (const float* params) override;
    void report (juce::DynamicObject* out) override;
    void setSidechain (const float*, const float*) override {}
    void message (const juce::var& v) override;
    juce::String saveExtra() override { return {}; }
    void processMidi (juce::MidiBuffer&, int, const float*, const ov::HostInfo*) override {}
    void loadExtra (const juce::String&) override {}

    /** The spectrum analyser behind the report. */
    Analyser& spectrum() noexcept { return analyser; }

    static constexpr int subBlock = 32;

private:
    enum Section
    {
        lowCut1,
        lowCut2,
        lowShelf,
        lowMid,
        highMid,
        highShelf,
        highCut1,
        highCut2,
        sectionCount
    };

    enum Smoothed
    {
        sLcFreq,
        sLsGain,
        sLsFreq,
        sLmGain,
        sLmFreq,
        sLmQ,
        sHmGain,
        sHmFreq,
        sHmQ,
        sHsGain,
        sHsFreq,
        sHcFreq,
        smoothedCount
    };

    struct Runner
    {
        double from[5] {};
        double to[5] {};
        double x1[2] {}, x2[2] {}, y1[2] {}, y2[2] {};
        void clear() noexcept;
        void clear (int ch) noexcept;
        void prime (int ch, double v) noexcept;
        /** Runs m samples of channel ch in place, coefficients ramped at the points t. */
        void run (int ch, double* x, int m, const double* t) noexcept;
        /** Both channels at once (left in a, right in b): two independent recursions interleave. */
        void run2 (double* a, double* b, int m, const double* t) noexcept;
    };

    struct Smoother
    {
        double value = 0.0;
        bool has = false;
        double next (double target, double decay) noexcept;
    };

    void designSubBlock (const float* params, int m);
    /** The chain over one sub-block of one or two channels, in place. */
    void runChain (double* const* x, int used, int m, const double* t) noexcept;

    double sampleRate = 48000.0;
    int channels = 2;

    ov::BiquadCoeffs designs[sectionCount];
    bool active[sectionCount] {};
    Runner runners[sectionCount];

    double lowFade = 0.0, lowFadePrev = 0.0;
    double highFade = 0.0, highFadePrev = 0.0;
    bool cutsPrimed = false;
    bool primeHighCut[2] {};
    bool slope24 = false;

    Smoother smoothers[smoothedCount];
    Smoother outputGain;
    double gainPrev = 1.0;
    bool firstBlock = true;

    Analyser analyser;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};

} // namespace quarl
