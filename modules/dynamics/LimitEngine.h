#pragma once

#include "LimitClipper.h"
#include "LimitGainComputer.h"
#include "LimitLayout.h"
#include "LimitLoudness.h"
#include "LimitStyle.h"
#include "LimitTruePeak.h"
#include "OvFxProcessor.h"
#include "dsp/OvWindowMax.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace limit
{

/** The look-ahead peak limiter that ends the chain: sample-peak or true-peak ceiling, five
    styles (two with a clipper stage ahead), and a loudness and true-peak meter of the output.
    Works on the signal divided by the ceiling, so 1.0 stands for the ceiling. */
class Engine : public ov::fx::Processor
{
public:
    Engine();
    ~Engine() override;

protected:
    void start() override;
    void reset() override;
    int latencyFor (const float* p) override;
    void run (double* L, double* R, int n) override;
    void reportExtra (juce::DynamicObject* out) override;
    void afterOutput (float* L, float* R, int n) override;
    void set (const juce::String& key, const juce::var& value) override;
    void onMessage (const juce::var& msg) override;
    bool settled() override;
    void slept (int n) override;

private:
    /** The clipper stage's mode for this style with the settings in force. */
    int stageMode (const Style& st) const noexcept;
    /** The gain side over n samples: the requests ra[i] and rb[i] in, the gains out in their
        place; moves t on. */
    void gainsFor (double* ra, double* rb, int n, double link) noexcept;
    /** Every gain path holds no reduction, so more requests of none change nothing. */
    bool gainAtRest() const noexcept;
    /** The gain side starts again from no reduction. */
    void clearControl();
    /** The parameter values each read through its spec (one that is not finite as its default). */
    const float* readParams (const float* raw) noexcept;

    // The steps of run(), in order.

    /** New look-ahead, true-peak and clipper settings, once the frame's latency has them. */
    void bringIntoForce (const float* p, const Style& st);
    /** The gain law's ramp for the ATTACK share of the look-ahead; returns its length S. */
    int shapeRamp (const float* p, const Style& st);
    /** The release law of the style and settings (remade only when they change). */
    void shapeRelease (const float* p, const Style& st);
    /** The drive into the limiter and the output factor, in ceiling units, each glided over the
        chunk: where it starts and its step per sample. */
    struct Levels
    {
        double dnNow, ddn, postNow, dpost;
    };
    Levels glideLevels (const float* p, int n);
    /** What the drive, clipper and look-ahead pass gives besides its samples. */
    struct Driven
    {
        double inMax = 0.0, clipLow = 1.0;
    };
    /** The drive, the clipper stage and the look-ahead rings, sample by sample: the delayed
        samples into yA, yB, each sample's own peak into pA, pB. */
    Driven driveAndDelay (const double* L, const double* R, int n, const Levels& lv, int mode, double* yA, double* yB,
                          double* pA, double* pB) noexcept;
    /** The true-peak readings of the chunk in place of the sample peaks in pA, pB. */
    void truePeaks (double* pA, double* pB, int n, double room) noexcept;
    /** The peaks turned into gain requests by the style's knee, then linked. */
    void requests (double* pA, double* pB, int n, const Style& st, double link) const noexcept;
    /** Tiny follower values set to 0; a gain side run out of all bounds starts again. */
    void settleChunk();

    const std::vector<ov::ParamSpec> layout;
    std::array<float, limit::paramCount> values {}; ///< the values readParams made for this block
    uint64_t valuesSerial = 0; ///< the frame's parameter count values were read at (0: none)

    int RB = 1024, RM = 1023;
    int w = 0;
    int la = 0;
    bool tpOn = false, preOn = false;
    GainLaw law;
    /** Per-block values kept with the settings they were made from (made anew after start). */
    struct Made
    {
        static constexpr float unset = -1e30f;
        int S = -1;
        bool tp = false;
        double room = 1.0;
        float release = unset, autoRelease = unset;
        int style = -1;
        double kLo = 1.0;
        int n = -1;
        double kg = 0.0;
        float gain = unset, ceiling = unset;
        double drive = 1.0, ceil = 1.0;
        ClipFollow follow;
    } made;
    int64_t t = 0;
    double dn = -1.0, post = -1.0;
    /** Samples in a row whose driven input was exactly silent (held at a cap; at the cap after
        start and reset, which leave every memory silent). */
    int quietIn = 0;
    static constexpr int quietCap = 1 << 20;
    std::vector<double> bL, bR;
    GainChannel gain[2];
    /** Both gain paths have had the same requests since they were cleared, so they are one. */
    bool twinGains = true;
    /** Asleep, the gain side was found at rest; run clears it. */
    bool gainResting = false;
    ov::WindowMax top[2]; ///< the top band's held height: the largest over the last AH samples
    int AH = 185;
    PeakF tpL, tpR, mL, mR;
    /** The newest samples of each ring in one straight stretch, for the top-band filter:
        topReach behind the chunk, then the chunk (with a vector group of slack). */
    static constexpr int topReach = 2 * TOPD;
    float recent[2][topReach + PeakF::maxBlock + PeakF::slack] {};
    Clipper clip;
    Loudness loud;

    // Published meters: written on the audio thread, read by the report.
    std::atomic<float> grMin { 1.0f }, clipMin { 1.0f }, inLvl { 0.0f }, tpk { 0.0f };
    std::atomic<float> lufsM { -200.0f }, lufsS { -200.0f }, lufsI { -200.0f };
    std::atomic<int> safety { 0 };
    std::atomic<uint8_t> match { 0 }, resetMeter { 0 };
};

} // namespace limit
