#pragma once

#include "OvFxProcessor.h"
#include "OvParam.h"
#include "OvSnapshotLock.h"
#include "TapeChannel.h"
#include "TapeCurve.h"
#include "TapeFilters.h"
#include "TapeHead.h"
#include "TapeLayout.h"
#include "TapeMachine.h"
#include "TapeMagnetPair.h"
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

    void readParams (const float* raw) noexcept;
    void subChunk (double* L, double* R, int m) noexcept;
    /** Machine settings, filters, noise and print-through normalisers, transport, head. */
    void setup() noexcept;
    /** Both tracks through the path for a sub-chunk of m samples, a step of the path at a time
        over the whole sub-chunk, the two tracks side by side. */
    template <bool eight>
    void path (double* L, double* R, int m, const Ramp& r) noexcept;
    /** The playback heads over the sub-chunk's quarter-samples, both tracks side by side: the
        tape written from tape4, read where the transport puts each head, print-through added;
        what they read goes to v. */
    void readTracks (Pair* v, int m, const Ramp& r) noexcept;
    void crossAndHum (double* L, double* R, int m, double xt0, double hm0) noexcept;
    /** The oversamplers' and the head filter's rings, empty. */
    void clearRings() noexcept;
    /** After a fault: blank tracks, the transport at its start, primed again on the next run. */
    void restartMachine() noexcept;
    double checksum() noexcept;
    void snapshot (int n) noexcept;

    const std::vector<ov::ParamSpec> layout;
    std::array<float, tape::paramCount> q {};

    Channel ch[2];
    ov::OversamplerPair os;          ///< both tracks up to four times the rate and back
    ov::OversamplerMorePair more;    ///< the tape's extra doubling below 70 kHz
    Pair headRing[128] {};           ///< head filter input, each value twice, 64 apart
    int ringPos = 0;

    // What each base sample of the sub-chunk uses: tape drive, line scale, bias, fade; and the
    // tape's output at four times the rate.
    double hsAt[Transport::maxSub] {}, moAt[Transport::maxSub] {}, baAt[Transport::maxSub] {}, fdAt[Transport::maxSub] {};
    Pair base[Transport::maxSub] {};
    Pair tape4[4 * Transport::maxSub] {};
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

    int sampleCount = 0, rn = 0;
    double repL = 0.0, repR = 0.0;
    bool skip = true;
    ov::MeterSnapshot<Meter> meter;
};

} // namespace tape
