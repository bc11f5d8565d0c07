#pragma once

#include "DelayChannel.h"
#include "DelayLayout.h"
#include "OvFxProcessor.h"
#include "dsp/OvBiquadCoeffs.h"
#include "dsp/OvHalfbandPair.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <vector>

namespace delay
{

/** The stereo tempo delay: two lines with a read head each, the repeats coloured by one of four
    flavours (Digital, Tape, Analog, Diffuse) and the loop's low and high cut, fed back through a
    soft limiter in Stereo, Ping-pong or Dual routing, with ducking, hold, time modulation and
    width. No latency: the frame mixes the untouched input with the repeats. */
class Engine : public ov::fx::Processor
{
public:
    Engine();
    ~Engine() override;

    double tailSeconds (const float* p) override;

    /** Runs every flavour through the plain one-side-at-a-time loop, as the two-lane loop's
        reference (the same values, but for the last bits of the doubles: the two-lane loop's
        cuts add in another order, and tapeSamplesAvx2's fused steps round once). */
    void usePlainLoop (bool plain) noexcept { plainLoop = plain; }

protected:
    void start() override;
    void reset() override;
    void run (double* left, double* right, int n) override;
    void reportExtra (juce::DynamicObject* out) override;
    bool settled() override;
    void slept (int n) override;

private:
    /** The per-sample quantities of a sub-chunk: each one's value before its first sample and
        its step per sample. */
    struct Ramps
    {
        double fb = 0.0, dfb = 0.0;
        double pp = 0.0, dpp = 0.0;
        double hd = 0.0, dhd = 0.0;
        double wd = 1.0, dwd = 0.0;
        double g = 1.0, dg = 0.0; ///< the flavour fade
        double dk = 1.0, ddk = 0.0;
        double oL = 0.0, doL = 0.0, oR = 0.0, doR = 0.0;
    };

    /** The parameter array with values that are not numbers at their defaults, all held to
        their ranges (read again only when the frame's values may have moved). */
    void readParams (const float* raw) noexcept;
    /** The parameters and the tempo for the chunk about to run; its peaks from nothing. */
    void takeSettings() noexcept;

    /** What the parameters ask of a sub-chunk of m samples: the settings read and the targets
        the glides move toward. */
    struct Targets
    {
        double m = 64.0;   ///< the sub-chunk's length
        double k20 = 0.0;  ///< the share of a 20 ms glide it covers
        int mode = 0, flavour = 0;
        bool holdOn = false;
        double fb = 0.0, pp = 0.0, hd = 0.0, wd = 1.0, mod = 0.0;
        double rate = 0.0; ///< the modulation rate, Hz
    };

    /** Settings, glides, filter designs and LFOs brought up to date, then m (1..64) samples. */
    void subChunk (double* left, double* right, int m);

    /** Everything a sub-chunk of m samples does before its samples, in order; its ramps. */
    Ramps settle (int m);
    Targets targetsFor (int m) noexcept;
    /** The flavour fade and, at its bottom, the switch; true when the heads are to jump. */
    bool changeFlavour (const Targets& t, Ramps& r) noexcept;
    /** What the parameters and the tempo ask of every sub-chunk (asked; the left time msL and
        the delays asked, tlAsked and trAsked), read again when they may have moved. */
    void readTargets() noexcept;
    /** The delays the heads want (tl, tr): the delays asked, whole samples where the heads
        jump, held to the lines. */
    void wantDelays() noexcept;
    /** The glides and the filter designs set at once, the first time after a start or a reset. */
    void prime (const Targets& t);
    /** The loop length locked for each side when hold comes on. */
    void captureHold (bool holdOn) noexcept;
    /** Feedback, ping-pong, hold, width and modulation depth one step toward their targets. */
    void glideControls (const Targets& t, Ramps& r) noexcept;
    /** The loop's cuts glide to their frequencies; the analog band limit follows the time. */
    void followCuts (const Targets& t);
    /** The LFO, the tape's wow, flutter and wander: each head's offset at the sub-chunk's end. */
    void modulate (const Targets& t, Ramps& r) noexcept;
    /** The ducking gain toward what the input's envelope asks. */
    void duck (const Targets& t, Ramps& r) noexcept;

    /** The wet output's samples go where the input's came from; neither array is read or written
        through anything else meanwhile. */
    template <int flavour>
    void samples (double* __restrict left, double* __restrict right, int m, Ramps r) noexcept;
    /** samples<> itself, built for the processor its caller is built for. */
    template <int flavour>
    void samplesHere (double* __restrict left, double* __restrict right, int m, const Ramps& r) noexcept;
    /** samples<flTape> built for processors with AVX2 and FMA (the same operations, products
        fused into the sums that take them). */
    void tapeSamplesAvx2 (double* __restrict left, double* __restrict right, int m, const Ramps& r) noexcept;

    /** The loop round the lines over a sub-chunk, the left side's sample then the right's: the
        ramps' values at each sample in, the repeats out (before ducking and width). */
    template <int flavour>
    void sideAfterSide (const double* left, const double* right, int m, const double* g, const double* fbs,
                        const double* pps, const double* hds, const double* oLs, const double* oRs,
                        double* wetOfL, double* wetOfR) noexcept;

    /** Whether every slot the two-lane loop may read over the next m samples has been written
        since the lines were last cleared. */
    bool lanesReadWritten (const Ramps& r, int m) const noexcept;
    /** The loop round the lines for the tape, both sides in the two lanes of each value: the
        same steps as sideAfterSide<flTape>, lane by lane, the ramps' values made as it goes. */
    void tapeLanes (const double* left, const double* right, int m, const Ramps& r, double* wetOfL,
                    double* wetOfR) noexcept;
    /** Whether no head of the next m samples reads a slot those samples write. */
    bool readsBeforeWrites (const Ramps& r, int m) const noexcept;
    /** The tape's loop when its reads do not wait on its writes (readsBeforeWrites): the same
        values as tapeLanes, in passes over the sub-chunk, so that only the filters go sample by
        sample. */
    void tapeBlock (const double* left, const double* right, const double* level, int m, const Ramps& r,
                    double* wetOfL, double* wetOfR) noexcept;
    /** feedLanes over a sub-chunk from the slot w on, in Stereo with no hold (no ping-pong or
        hold ramp anywhere in it). */
    void feedStereo (const double* left, const double* right, const ov::Pair* u, int m, const Ramps& r,
                     double& cut) noexcept;
    /** The input envelope (for the ducking) over m samples, from each one's larger side's level. */
    void followInput (const double* level, int m) noexcept;
    /** The envelope e after one more sample of input: attack when the level is above it,
        release otherwise, chosen without a branch (a level that comes and goes at random would
        mislead one). */
    double followed (double e, double xl, double xr) const noexcept { return followedTo (e, std::max (std::abs (xl), std::abs (xr))); }
    /** followed() with the larger side's level a worked out already. */
    double followedTo (double e, double a) const noexcept
    {
        // A choice of lanes, which a build for a newer processor makes in one step.
        using Lanes = double __attribute__ ((vector_size (16)));
        const Lanes k = Lanes { a } > Lanes { e } ? Lanes { dAtt } : Lanes { dRel };
        return e + k[0] * (a - e);
    }
    /** The two-lane states of the tape's loop and its per-sample steps. */
    struct TapeLanes;
    /** One sample of both sides onto the lines at wp: input and feedback (u, both lanes) routed,
        limited, held and guarded. */
    void feedLanes (float* lineL, float* lineR, int wp, double xl, double xr, ov::Pair u, double fbi, double ppi,
                    double hdi, double& cut) const noexcept;

    /** The first slots of each line are also kept past its end, so that four neighbours are
        always one read: this many. */
    static constexpr int copied = 3;

    /** Both lines' slot `at` written, and its copy past the end when it has one. */
    void writeLines (float* lineL, float* lineR, int at, double wl, double wr) const noexcept
    {
        lineL[at] = (float) wl;
        lineR[at] = (float) wr;
        if (at < copied)
        {
            lineL[size + at] = (float) wl;
            lineR[size + at] = (float) wr;
        }
    }

    /** One sample of a read head wanting `want` samples of delay, moved by `o`. */
    template <bool sliding>
    double head (Channel& c, const float* line, double want, double o) noexcept;

    /** The line `d` samples back from the slot about to be written (four-point Hermite between samples). */
    __attribute__ ((always_inline)) double read (const float* line, double d) const noexcept;

    /** The line k samples back from the slot about to be written; silence when that slot has
        not been written since the lines were last cleared. */
    double tap (const float* line, int k) const noexcept { return k <= fresh ? (double) line[(w - k) & mask] : 0.0; }

    /** What one trip round the loop does to a repeat: the flavour, then the loop's cuts. */
    template <int flavour>
    double colour (Channel& c, double x) noexcept;

    /** Both channels' filter, tape, level-follower and DC states and the all-pass lines. */
    void clearColour() noexcept;

    /** The sub-chunk's m writes from slot `from` on, counted into the runs of silent and
        quiet writes. */
    void noteWrites (int from, int m) noexcept;
    /** noteWrites with the largest magnitude of the m slots written known. */
    void noteLargest (float largest, int m) noexcept;
    /** Whether every filter, tape, level-follower and DC state and every all-pass slot is
        within limit of 0. */
    bool colourBelow (double limit) noexcept;
    /** The lines and memories emptied once all they hold is residue a decaying loop would only
        shrink (see residue). */
    void letGoOfResidue() noexcept;
    /** The heads' slides and crossfades over m samples, without their reads. */
    void headsOnSilence (int m) noexcept;

    /** Below this (-240 dB) what the lines and memories hold is residue: the sleepers' threshold. */
    static constexpr double residue = 1e-12;

    /** Scrubs what is not a number and what would shrink for ever; the fault rule on what is left. */
    void repair() noexcept;

    void publish() noexcept;

    Channel ch[2];

    // The lines.
    int size = 0, mask = 0, hi = 0, w = 0;
    int fresh = 0; ///< slots written since the lines were last cleared (at most size)
    bool unwrittenZero = false; ///< every slot not among the fresh ones holds zero (as after start)
    int zeroRun = 0;  ///< the last slots written that hold exactly zero on both lines (at most size)
    float largestWritten = -1.0f; ///< the largest magnitude the sub-chunk wrote, where its writes found it (else -1)
    int quietRun = 0; ///< the last slots written that hold less than residue on both lines (at most size)
    bool stirred = false; ///< something not zero was written since the lines were last cleared
    bool apClear = true;  ///< the all-pass lines hold zeros (nothing ran through them since they were cleared)
    std::vector<float> bufL, bufR; ///< size slots, then copies of the first ones
    int apMask = 255, apW = 0;

    // The loop filters and the bucket brigade's band limit.
    ov::BiquadCoeffs hpC, lpC, bbd;
    double fLow = 20.0, fHigh = 20000.0, fBbd = 4500.0;
    bool lpOn = false, hpOn = false;

    /** The glide shares of a sub-chunk of m samples, the tape wander's step, the flavour fade's
        step and the wow's and flutter's phase steps, for the m they were worked out for. */
    struct Steps
    {
        int m = 0;
        double k20 = 0.0, kHold = 0.0, kGive = 0.0, kBack = 0.0, kd = 0.0, rootKd = 0.0;
        double fade = 0.0, wow = 0.0, flutter = 0.0;
    };
    Steps steps;

    // Per-sample constants.
    double gk = 0.0, xinc = 0.0, dAtt = 0.0, dRel = 0.0, anAtt = 0.0, anRel = 0.0;
    double dcA = 0.0, tapeA = 0.0, tapeB = 0.0;

    int fl = 0;
    bool glide = false, primed = false, holding = false;
    bool plainLoop = false;

    // Glide values, LFOs and the tape's wander.
    double fade = 1.0, fb = 0.0, pp = 0.0, hd = 0.0, wd = 1.0, dk = 1.0, modA = 0.0, env = 0.0;
    double ph = 0.0, wowPh = 0.0, flPh = 0.0;
    double drift0 = 0.0, drift = 0.0;
    uint32_t seed = 22222;
    double duckDb = 0.0;

    // Per chunk: the values read from the parameters, the tempo the notes follow, the wanted
    // delays and the left time; the peaks gathered for the report.
    std::array<float, delay::paramCount> q {};
    uint64_t qSerial = 0; ///< the frame's count of parameter changes q was read at (readFresh)
    double bpmNow = 120.0;
    Targets asked;            ///< targetsFor's values but for the sub-chunk's length (readTargets)
    bool askedKnown = false;  ///< asked read since the last start
    double tlAsked = 2.0, trAsked = 2.0; ///< the delays the parameters ask, in samples
    double tl = 2.0, tr = 2.0, msL = 0.0;
    double peakIn[2] {}, peakWet[2] {}, peakLim = 0.0;

    // Report values.
    std::atomic<float> inL { 0.0f }, inR { 0.0f }, wetL { 0.0f }, wetR { 0.0f }, lim { 0.0f };
    std::atomic<float> tL { 0.0f }, tR { 0.0f }, duckRep { 0.0f };
    std::atomic<int> flRep { 0 };

    /** The host's tempo in the last block, 0 when it gave none: the tail follows the tempo the
        repeats follow. */
    std::atomic<double> songBpm { 0.0 };

    const std::vector<ov::ParamSpec> layout;
};

} // namespace delay
