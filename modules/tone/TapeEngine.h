#pragma once

#include "OvFxProcessor.h"
#include "OvParam.h"
#include "OvSnapshotLock.h"
#include "TapeChannel.h"
#include "TapeCurve.h"
#include "TapeFilters.h"
#include "TapeHead.h"
#include "TapeHeadFir.h"
#include "TapeLayout.h"
#include "TapeMachine.h"
#include "TapeMagnetPair.h"
#include "TapeReads.h"
#include "TapeTransport.h"
#include "dsp/OvOversamplerMorePair.h"
#include "dsp/OvOversamplerPair.h"

#include <array>
#include <vector>

namespace tape
{

/** A tape machine: record electronics and low lift, pre-emphasis, hysteretic tape with a real
    bias field (at eight times the rate below 70 kHz, four above), a moving transport with wow,
    flutter, drop-outs and stops, print-through, de-emphasis, the playback head's bump, tilt and
    losses, hiss, hum, crosstalk and an automatic gain that takes INPUT off again. */
class Engine : public ov::fx::Processor
{
public:
    Engine();
    ~Engine() override;

    /** With PRINT-THROUGH on, the faint copy one turn of the reel after the sound. */
    double tailSeconds (const float* p) override;

protected:
    void start() override;
    void reset() override;
    int latencyFor (const float* p) override;
    void run (double* left, double* right, int n) override;
    void reportExtra (juce::DynamicObject* out) override;
    /** At rest on silence: no hiss or hum, every glide landed, the reels at their speed, the
        tape at the rest of its bias cycle and nothing but (next to) silence on it and on the
        way back. */
    bool settled() override;
    /** What moves on its own while asleep: the transport's wobble, speed and drop-outs, the
        write position, the hum's phase, the meters, the automatic gain and the report. */
    void slept (int n) override;

private:
    /** What the report shows, handed over under the snapshot lock. */
    struct Meter
    {
        float vuL = 0.0f, vuR = 0.0f, pkT = 0.0f, sq = 0.0f, ag = 0.0f, wf = 0.0f, wfR = 0.0f, sp = 0.0f,
              pos = 0.0f, drop = 0.0f, hiss = 0.0f;
    };

    /** The ramps of one sub-chunk: each value from where it stood to where it glided. */
    struct Ramp
    {
        double gi0, gi1, hs0, hs1, ba0, ba1, fd0, fd1, hz0, hz1, pt;
    };

    /** Where the glided values head for these parameters; hiss and hum only while the input
        was recent. */
    struct Targets
    {
        double gi, hs, ba, hz, hm, xt, pt, wv, fv, theta;
    };

    /** q from raw, read again only once the frame's values may have moved. */
    void readParams (const float* raw) noexcept;
    Targets targetsFor (bool recent) const noexcept;
    /** targetsFor, worked out again only once q or the set-up has moved. */
    const Targets& targetsNow (bool recent) noexcept;
    /** The sub-chunk glide factors (g20, g150) for m samples, kept while m stays the same. */
    void glideFactors (int m) noexcept;
    /** The silence gate: counts the samples the input has stayed within 1e-4. */
    void countQuiet (bool loud, int m) noexcept;
    /** The transport's wobble, speed and drop-outs over the next m samples. */
    void moveTransport (int m, bool jump) noexcept;
    /** After a sub-chunk of m samples: the write position and the part of the tape written. */
    void advanceTape (int m) noexcept;
    /** The automatic gain over a run of n samples with dry energy ein: its gains at the run's
        start and end. */
    void autoGain (int n, double ein, double& g0, double& g1) noexcept;
    /** A speed, machine or standard change: whether this sub-chunk jumps to the targets, whether
        a set-up designed the head, whether priming found the head designed for its knobs, and
        the fade where it stood. */
    struct Switch
    {
        bool jump = false, designed = false, headReady = false;
        double fdOld = 0.0;
    };

    /** Speed, machine and standard change behind the fade; priming takes the head knobs. */
    Switch switchMachine (int m) noexcept;
    /** The glided values straight at their targets (priming: the transport, head and tape too). */
    void land (const Targets& t, const Switch& sw) noexcept;
    /** The glided values one sub-chunk on; where they end up into r. */
    void glideTargets (const Targets& t, double k20, double k150, Ramp& r) noexcept;
    /** The head knobs one sub-chunk on, the parts of the head that moved designed again. */
    void glideHead (double k20) noexcept;
    void subChunk (double* L, double* R, int m) noexcept;
    /** Machine settings, filters, noise and print-through normalisers, transport, head. */
    void setup() noexcept;
    /** Both tracks through the path for a sub-chunk of m samples, a step of the path at a time
        over the whole sub-chunk, the two tracks side by side. */
    template <bool eight>
    void path (double* L, double* R, int m, const Ramp& r) noexcept;
    /** Record level, the meters at the tape and the record low lift into base; the ramps each
        sample's quarter-samples use. */
    void recordIn (const double* L, const double* R, int m, const Ramp& r) noexcept;
    /** The record electronics and the pre-emphasis over q4 quarter-samples, in place. */
    void recordElectronics (Pair* v, int q4) noexcept;
    /** Both tracks through the tape, from v into tape4. */
    template <bool eight>
    void runTapeAt (Pair* v, int q4) noexcept;
    /** Playback low cut, drop-outs, hiss and the head filter from base back into L and R. */
    void playback (double* L, double* R, int m, const Ramp& r) noexcept;
    /** The playback heads over the sub-chunk's quarter-samples, both tracks side by side: the
        tape written from tape4, read where the transport puts each head, print-through added;
        what they read goes to v. The largest value written, in size. */
    double readTracks (Pair* v, int m, const Ramp& r) noexcept;
    /** Whether the tape's own numbers stood still over the last run and every state on the way
        to it and back is below tiny. */
    bool atRest() const noexcept;
    void crossAndHum (double* L, double* R, int m, double xt0, double hm0) noexcept;
    /** The oversamplers' and the head filter's rings, empty. */
    void clearRings() noexcept;
    /** After a fault: blank tracks, the transport at its start, primed again on the next run. */
    void restartMachine() noexcept;
    double checksum() noexcept;
    void snapshot (int n) noexcept;

    const std::vector<ov::ParamSpec> layout;
    std::array<float, tape::paramCount> q {};
    uint64_t qSerial = 0;     ///< the frame's count q was read at
    bool qHeld = false;       ///< q stands for the frame's values as of qSerial
    unsigned qReads = 0;      ///< moves on each time q is read again
    int wantCode = -1;        ///< the machine code q asks for

    /** The wobble figures the latency depends on, for each machine code. */
    struct Reach
    {
        double wow, flut, fw, ff;
    };
    std::array<Reach, 24> reach {};

    // targetsNow's last answer, and the reads of q, set-ups and recent it was for.
    Targets kept {};
    unsigned keptReads = 0, keptSetups = 0, setups = 0;
    bool keptRecent = false, keptValid = false;

    int gM = -1, gN = -1;            ///< the run lengths the factors below are for
    double g20 = 0.0, g150 = 0.0;    ///< 20 ms and 150 ms glides over gM samples
    double gMs = 0.0, gDyn = 0.0;    ///< the automatic gain's 400 ms and 100 ms over gN samples

    Channel ch[2];
    ov::OversamplerPair os;          ///< both tracks up to four times the rate and back
    ov::OversamplerMorePair more;    ///< the tape's extra doubling below 70 kHz
    /// head filter input: the last 64 values before the sub-chunk, oldest first, then its own
    Pair headLine[HeadFirRun::firHistory + Transport::maxSub] {};

    // What each base sample of the sub-chunk uses: tape drive, line scale, bias, fade; and the
    // tape's output at four times the rate.
    double hsAt[Transport::maxSub] {}, moAt[Transport::maxSub] {}, baAt[Transport::maxSub] {}, fdAt[Transport::maxSub] {};
    Pair base[Transport::maxSub] {};
    Pair tape4[4 * Transport::maxSub] {};
    Pair fromAt[Transport::maxSub] {}, driftAt[Transport::maxSub] {}; ///< each sample's read place and its drift
    MagnetPair tapes; ///< both tracks' tape numbers while the tape runs
    Transport tr;
    Head head;
    MachineSettings ms;
    int code = -1;
    const Curve* curve = nullptr;
    double ev = 0.0;

    First pe, de, lu, ld, hissShelf;
    double pA = 0.0, pB = 0.0, hissRms = 1.0, ptNorm = 1.0;

    bool primed = false, primed2 = false;
    double fd = 0.0;
    int held = 0;
    int since = 0;
    unsigned wpos = 0;
    int quiet = 0;

    double gi = 1.0, hs = 1.0, ba = 0.0, hz = 0.0, hm = 0.0, xt = 0.0, pt = 0.0;
    double wv = 0.0, fv = 0.0, theta = 0.0;
    double vBump = 100.0, vHigh = 100.0, vBias = 100.0;
    bool headDesigned = false; ///< the head is designed for vBump, vHigh, vBias and the machine in force

    double ag = 1.0, dyn = 1.0, msIn = 0.0, msWet = 0.0, ew = 0.0, sq = 0.0;
    double xa = 0.0, kvu = 0.0;

    // Rest: the tape's numbers at the end of the last run, and the quarter-samples written
    // since anything above tiny went on the tape.
    Magnet restAt[2];
    bool tapeStill = false; ///< the tape's numbers stood still over the last run
    int blankFor = 0;
    static constexpr double tiny = 1e-12;

    int sampleCount = 0, rn = 0;
    double repL = 0.0, repR = 0.0;
    bool skip = true;
    ov::MeterSnapshot<Meter> meter;
};

} // namespace tape
