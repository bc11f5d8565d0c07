#pragma once

#include "EqAnalyser.h"
#include "EqLayout.h"
#include "OvEngine.h"
#include "dsp/OvBiquadCoeffs.h"

#include <limits>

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

    /** Whether the chain may stop running on silence once nothing rings in it (on by default; a
        test turns it off to hear the EQ that never sleeps). */
    void allowSleep (bool allowed) noexcept { sleepAllowed = allowed; asleep = asleep && allowed; }
    /** True while asleep: silence in, silence out, the chain not run. */
    bool isAsleep() const noexcept { return asleep; }
    /** Whether a design that came to rest stays at rest into the next blocks while the controls
        stand (on by default; a test turns it off to hear the EQ that designs every block anew). */
    void allowRestAcrossBlocks (bool allowed) noexcept { restAcross = allowed; restKept = restKept && allowed; }

    static constexpr int subBlock = 32;
    /** The span the chain runs in while every control is at rest. */
    static constexpr int restSpan = 256;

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

    /** Both channels of one value side by side (left, right): one vector operation serves both. */
    typedef double Lanes __attribute__ ((vector_size (16)));

    struct Runner
    {
        double from[5] {};
        double to[5] {};
        Lanes x1 {}, x2 {}, y1 {}, y2 {}; // per channel: left lane, right lane
        void clear() noexcept;
        void clear (int ch) noexcept;
        void prime (int ch, double v) noexcept;
        bool steady() const noexcept;
    };

    struct Smoother
    {
        double value = 0.0;
        bool has = false;
        double next (double target, double decay) noexcept;
    };

    /** What a section was last designed from: the same inputs give the same coefficients. */
    struct DesignKey
    {
        int type = -1;
        double frequency = 0.0, q = 0.0, gainDb = 0.0;
    };

    /** A value turned through an expensive function, kept while its input stays the same. */
    struct Cached
    {
        double in = std::numeric_limits<double>::quiet_NaN();
        double out = 0.0;
        template <typename Fn>
        double get (double x, Fn&& fn) noexcept
        {
            if (! (x == in))
            {
                in = x;
                out = fn (x);
            }
            return out;
        }
    };

    const ov::BiquadCoeffs& designed (int s, int type, double frequency, double q, double gainDb = 0.0);
    /** Smooths the controls and designs the sections for the next m samples; true when that
        changed nothing, so that more sub-blocks with the same controls would change nothing either. */
    bool designSubBlock (const float* params, int m);
    double smoothingDecay (int m) noexcept;
    /** The chain over a span of samples (a sub-block, or more while at rest), both lanes, in place. */
    void runChain (Lanes* x, int used, int m, const double* t) noexcept;

    /** One or two sections in a row over a span, one sample at a time through both, so
        that their recursions overlap; with a fade, x moves towards their output by the fade. */
    template <bool ramp, int count, bool fade>
    static void runGroup (Runner* r, Lanes* x, int m, const double* t, double fadeFrom, double fadeStep) noexcept;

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
    Cached logTarget[smoothedCount], expValue[smoothedCount];
    DesignKey keys[sectionCount];
    Cached decayFor, gainFor;
    Smoother outputGain;
    double gainPrev = 1.0;
    bool firstBlock = true;
    /** The design came to rest in the last block, under the controls in restOn, on a sub-block
        of restLength samples. */
    bool restKept = false, restAcross = true;
    int restLength = 0;
    float restOn[paramCount] {};

    /** Silence in, every control at rest and every memory faded to nothing: the chain would only
        pass silence on, so it is not run until a sample that is not silent or a new value comes. */
    bool sleepAllowed = true, asleep = false;
    float sleptOn[paramCount] {};
    /** Whether every section's memory has faded below what could ever be heard. */
    bool memoriesFaded() const noexcept;

    Analyser analyser;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};

} // namespace quarl
