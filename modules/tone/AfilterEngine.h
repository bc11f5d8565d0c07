#pragma once

#include "AfilterCircuit.h"
#include "AfilterCircuitPair.h"
#include "AfilterGlide.h"
#include "AfilterLayout.h"
#include "AfilterSongPhase.h"
#include "AfilterSweep.h"
#include "OvFxProcessor.h"
#include "OvSnapshotLock.h"

#include <array>
#include <cstdint>
#include <vector>

namespace afilter
{

/** The auto filter: a resonant filter (Clean, Ladder or Bite) whose cutoff an LFO, free or locked
    to the song, and an envelope follower move every sample. The circuits run at eight times the
    rate; the modulation at the base rate. */
class Engine : public ov::fx::Processor
{
public:
    Engine();
    ~Engine() override;

    /** The latency and the time the resonance needs to ring down from the lowest cutoff the
        modulation can reach. */
    double tailSeconds (const float* p) override;

protected:
    void start() override;
    void reset() override;
    int latencyFor (const float* p) override;
    void run (double* left, double* right, int n) override;
    void reportExtra (juce::DynamicObject* out) override;
    /** At rest on silence: the filter memories empty for long enough that the oversampler holds
        nothing either, and no value gliding. The LFO and the follower move on in slept. */
    bool settled() override;
    /** The modulation over n samples of silence, as run would move it, and its report. */
    void slept (int n) override;

private:
    /** What the report shows; the cutoffs in table units with the table's scale, turned into
        hertz when the report is read. */
    struct Meter
    {
        double uL = 0.0, uR = 0.0, scale = 1.0;
        float env = 0.0f, lfoPh = 0.0f, lfoL = 0.0f, lfoR = 0.0f, rate = 0.0f;
        int lfoN = 0, keyed = 0, circ = 0;
    };

    void readParams (const float* raw) noexcept;
    void setTargets() noexcept;
    /** Glides the current values over n samples into end and step; true when any moves. */
    bool glideOver (int n) noexcept;
    /** The LFO clock, the cycle number and the offsets that hide its jumps, for a chunk of n. */
    void moveLfo (int n) noexcept;
    /** One sample of the follower from the louder channel of what it listens to, at input gain
        sens. */
    double follow (double level, double sens) noexcept;
    /** The cutoff's factors of the current values, which hold over a chunk whose values stay put. */
    sweep::Reach reachOf (const double* values) const noexcept;

    /** One sample's LFO values (offsets included) and cutoffs in table units. */
    struct Cutoff
    {
        double lv, rv, uL, uR;
    };
    Cutoff cutoffAt (const sweep::Reach& r, double off, double ph, uint32_t n, double e, bool stereo) const noexcept;
    /** The offsets that hide the LFO's jumps, one sample on. */
    void decayOffsets() noexcept;
    /** One sample on: the offsets decay, the phase ph of cycle n moves by inc. */
    void moveOn (double& ph, uint32_t& n, double inc) noexcept;
    /** Keeps the chunk's last cutoff and LFO values (for the report) and where the LFO stands. */
    void keep (const Cutoff& c, double ph, uint32_t n) noexcept;
    /** Whether the right channel has an LFO phase of its own this chunk. */
    bool stereoLfo() const noexcept;
    /** The end of a chunk run or slept through: the modulation's state sanitised and the
        meter published. */
    void endChunk() noexcept;

    /** Each sample's LFO values and cutoffs in table units and coefficients over a block of m,
        from the phase ph of cycle n0 on (moved on past the block), the envelope in heard. */
    void sweepBlock (int m, double& ph, uint32_t& n0, bool moving, bool stereo, const sweep::Reach& still) noexcept;

    /** The circuits over the block's 4x samples, each base sample's four with its own drives. */
    void runCircuits (double* left, double* right, int from, int m) noexcept;

    CircuitPair circuit;
    ov::OversamplerPair os;
    Flags flags;

    // Per block of base samples: the drives of both channels and, while values glide, the values
    // each sample's drives point at.
    static constexpr int block = ov::OversamplerPair::maxBlock;
    DrivePair drives[block];
    double heard[block] {};   ///< each sample's envelope
    /** Per sample of a block and channel (left, right): the LFO's phase and cycle, the offsets
        that hide its jumps, its value with them, the cutoff in table units and its coefficient. */
    struct Sweep
    {
        double ph[block] {};
        uint32_t n[block] {};
        double off[block] {};
        double lfo[block] {};
        double units[block] {};
        double coef[block] {};
    };
    Sweep lane[2];
    double values[block][glideCount] {};

    std::array<double, glideCount> cur {}, tgt {}, endV {}, stepV {};
    std::array<float, afilter::paramCount> q {};
    uint64_t qSerial = 0; ///< the frame's parameter count q was read at (0: none)
    std::array<float, afilter::paramCount> qSeen {}; ///< the parameters the targets were set from
    bool targetsFresh = false;                         ///< targets, kAttack and kRelease follow qSeen
    int glideN = 0;                                    ///< the chunk length glideK is for
    double glideK = 0.0;
    const std::vector<ov::ParamSpec> layout;

    // Follower.
    double ring[64] {};
    int wp = 0;
    double peak = 0.0, env = 0.0, envS = 0.0;

    // LFO.
    double phase = 0.0;
    uint32_t cycle = 0;
    int shapeInUse = 0;
    double lo0 = 0.0, lo1 = 0.0;
    SongPhase clock;
    double rateNow = 0.0, edge = 0.0;

    // Cutoff table.
    static constexpr double lnLow = 2.772588722239781; // ln 16
    double gScale = 1.0;
    std::array<double, 4098> table {};

    bool snap = true;
    bool firstChunk = true; ///< this chunk is the first after a snap
    bool keyed = false;
    /** Samples of silent input run with the filter memories at rest from their chunk's start. */
    int calm = 0;
    bool lastInSilent = false; ///< the last chunk run had a silent input
    double uL = 0.0, uR = 0.0, lfoL = 0.0, lfoR = 0.0;

    // Per chunk: factors of the follower and the offsets' decay.
    double kPeak = 0.0, kAttack = 0.0, kRelease = 0.0, kSmooth = 0.0, kOffset = 0.0;

    ov::MeterSnapshot<Meter> meter;
};

} // namespace afilter
