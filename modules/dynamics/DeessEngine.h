#pragma once

#include "DeessDesign.h"
#include "dsp/OvWindowMax.h"
#include "DeessBandMeter.h"
#include "OvFxProcessor.h"
#include "OvParam.h"

#include <array>
#include <atomic>
#include <vector>

// The chunk loop is built twice, for AVX2 with FMA and for the baseline, and the processor picks
// one as the library loads: its paired sections fill AVX2's four lanes, and fused multiply-adds
// shorten the filters' recursions (one rounding fewer there, so the two builds agree to rounding).
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(__SANITIZE_THREAD__) \
    && ! defined(__SANITIZE_ADDRESS__)
    #define DEESS_WIDE __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
    #define DEESS_WIDE
#endif

namespace deess
{

/** The de-esser: a side-chain band around FREQUENCY read as a 1 ms power, judged as it is or
    against the level of the whole signal, turns down the whole signal, the part above a crossover
    or a bell around the frequency. The sound is the frame's dry signal, delayed by the look-ahead;
    the detector is not delayed, so its reduction is held for the look-ahead and in place before a
    sibilant leaves. Listening ("cut" or "band") plays what is removed or the side-chain band. */
class Engine : public ov::fx::Processor
{
public:
    static constexpr double KNEE = 4.0;
    static constexpr double perDb = 0.1151292546; // ln 10 / 20

    Engine();
    ~Engine() override;

protected:
    void start() override;
    void reset() override;
    int latencyFor (const float* p) override;
    void run (double* left, double* right, int n) override;
    void reportExtra (juce::DynamicObject* out) override;
    void set (const juce::String& key, const juce::var& value) override;
    bool settled() override;
    void slept (int n) override;

private:
    /** Both channels' signal state side by side; plain values, copied into a local for a chunk. */
    struct Channels
    {
        Section h1, h2, lp; // detector
        Section l1, l2;     // crossover, low side
        Section g1, g2;     // crossover, high side
        Section bp;         // bell
        Pair band {}, fullS {}, full {}, red {};
    };

    /** The channels' eight sections, and their four levels (k a Channels, const or not). */
    template <typename K>
    static auto sectionsOf (K& k) noexcept
    {
        return std::array { &k.h1, &k.h2, &k.lp, &k.l1, &k.l2, &k.g1, &k.g2, &k.bp };
    }
    template <typename K>
    static auto levelsOf (K& k) noexcept
    {
        return std::array { &k.band, &k.fullS, &k.full, &k.red };
    }

    /** What the chunk's values ask for: the reduce mode and listening as 0/1 amounts, and where
        the glides go. */
    struct Targets
    {
        double split = 0.0, bell = 0.0, cut = 0.0, bandOn = 0.0;
        double freq = 6500.0, width = 1.2, thr = -14.0, range = 8.0;
    };

    /** A value's glide over a chunk: where it starts and where it ends. */
    struct Ramp
    {
        double from = 0.0, to = 0.0;
        double at (double t) const noexcept { return from + (to - from) * t; }
    };

    /** The chunk's glides: threshold, range, split and bell amounts, the two listen amounts and
        the frame's bypass. */
    struct Glides
    {
        Ramp thr, rng, sp, bl, lc, lb, by;
    };

    /** The detector's values for a chunk. */
    struct Rates
    {
        double aDet = 0.0, aFull = 0.0, aAtt = 0.0, aRel = 0.0, link = 1.0;
        bool relative = true;
    };

    Targets targets() const noexcept;
    /** Moves the frequency and the width a chunk on and designs for them when they moved; true
        when the chunk then blends from the previous design. */
    bool moveDesign (const Targets& to, double kb);
    /** Moves every glide a chunk on. */
    Glides glideOn (const Targets& to, double kb, int n) noexcept;
    Rates rates() const noexcept;
    /** The end of a chunk: the hold without a look-ahead, repairs, the state kept, the meters. */
    void finishChunk (Channels& k, int W, bool moving, double rMax, double dMax) noexcept;

    /** The parameter in range; one that is not finite takes its default. */
    double param (int index) const noexcept;
    /** run(), built for the processor at hand. */
    DEESS_WIDE void chunk (double* left, double* right, int n) noexcept;

    /** Both holds set to a window of W + 1 requests, emptied when they had another length. */
    void holdFor (int W) noexcept;
    /** A chunk of exact silence (input and delayed sound) into filters and a band that have died
        away and a hold that keeps nothing: when no reading can reach thrLow, the levels and the
        reduction move on in k, the meters in rMax and dMax, and true is returned; false leaves
        everything as it was. */
    bool runSilent (Channels& k, const double* L, const double* R, int n, int W, double thrLow, double aDet,
                    double aFull, double aRel, bool relative, double& rMax, double& dMax) noexcept;

    /** What a chunk's passes hand on, per sample: the side-chain band, the bell's band, the
        band's power, the band's and the whole signal's power (then their dB), the reduction (then
        its gain), and, while the design blends, the crossover's coefficients. */
    struct Passes
    {
        Pair side[chunkSize], bell[chunkSize], band[chunkSize], gain[chunkSize];
        Quad level[chunkSize];
        QuadCoeffs lohi[chunkSize];
    };

    std::vector<ov::ParamSpec> layout;
    Channels ch;
    Passes pass;
    /** Each channel's hold: the largest request of the last look-ahead and one (empty, all
        zeros, after a reset, when the look-ahead changes or while it is 0). */
    ov::WindowMax held[2];
    BandMeter spectrum;

    int hmask = 15;
    bool init = false, designed = false;
    double lf = 0.0, w = 0.0, lfUsed = -1.0, wUsed = -1.0;
    double thr = 0.0, range = 0.0, sp = 0.0, bl = 0.0, lc = 0.0, lb = 0.0;
    // Worked out again only when what they come from moves: the detector's rates of a set of
    // parameter values, the log of a frequency.
    uint64_t ratesSerial = 0;
    Rates ratesOf;
    double logFreqOf = 0.0, logOf = 0.0;
    Design design, prevDesign;

    double quietDet = -120.0; ///< the detector meter's reading of a chunk of silence at rest

    std::atomic<int> listenMode { 0 };
    std::atomic<float> redPk { 0.0f }, detPk { -120.0f }, redL { 0.0f }, redR { 0.0f };
};

} // namespace deess
