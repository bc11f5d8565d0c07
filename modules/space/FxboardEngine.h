#pragma once

#include "FxboardChorus.h"
#include "FxboardFlanger.h"
#include "FxboardLayout.h"
#include "FxboardOctave.h"
#include "FxboardPhaser.h"
#include "FxboardRotary.h"
#include "FxboardTremolo.h"
#include "FxboardVibrato.h"
#include "OvFxProcessor.h"
#include "OvSnapshotLock.h"

#include <array>
#include <atomic>
#include <vector>

namespace fxboard
{

/** The effects board: Octave, Phaser, Flanger, Chorus, Vibrato, Tremolo and Rotary in series,
    each on its own switch, run in blocks of 32 samples. Only the Octave adds delay; the board
    fades itself out and in around each change of it. */
class Engine : public ov::fx::Processor
{
public:
    static constexpr int reportCount = 23;

    Engine();
    ~Engine() override;

    double tailSeconds (const float* p) override;

protected:
    void start() override;
    void reset() override;
    int latencyFor (const float* p) override;
    void run (double* left, double* right, int n) override;
    void reportExtra (juce::DynamicObject* out) override;
    /** At rest on silence: no change of delay under way, the Octave out of circuit, every line
        and filter empty and every effect either off and faded out or on with nothing gliding
        but what slept moves on. */
    bool settled() override;
    /** The silence as run would take it, without the samples: the LFOs, rates, rotors and the
        vibrato's rise move on block by block, and the report keeps coming. */
    void slept (int n) override;

private:
    using Snapshot = std::array<float, reportCount>;

    void clearAll() noexcept;
    /** fn on each of the six effects after the Octave, in board order. */
    template <typename Fn>
    void eachEffect (Fn&& fn)
    {
        fn (fxPh);
        fn (fxFl);
        fn (fxCh);
        fn (fxVb);
        fn (fxTr);
        fn (fxRo);
    }
    /** The five target rates for this run, from the knobs, SYNC and the tempo. */
    void targetRates() noexcept;
    /** The block values for m samples (kc, ks, fstep) into b. */
    void blockFor (Block& b, int m) noexcept;
    /** Puts tiny states to rest and clears the board when a running state has run away. */
    void cleanAndCheck() noexcept;
    void publish() noexcept;
    bool octaveInCircuit() const noexcept { return ocLat > 0 && appliedLatency == ocLat; }

    Octave fxOc;
    Phaser fxPh;
    Flanger fxFl;
    Chorus fxCh;
    Vibrato fxVb;
    Tremolo fxTr;
    Rotary fxRo;

    double kFull = 1.0, kc = 1.0, ksFull = 1.0, ks = 1.0, fstep = 0.0;
    double rtCh = 0.6, rtFl = 0.25, rtPh = 0.5, rtTr = 5.0, rtVb = 5.5;
    double accL[32] {}, accR[32] {};

    int ocLat = 960;
    int latSeen = 0;
    std::atomic<int> latOut { 0 };
    double latGain = 1.0;
    double latRamp[chunkSize] {};
    int latHold = 0;
    std::atomic<bool> latSet { false };
    bool latPending = false;

    float win[1026] {};

    std::array<float, fxboard::paramCount> q {};
    ov::MeterSnapshot<Snapshot> snapshot;
    Snapshot reportCopy {};

    const std::vector<ov::ParamSpec> layout;
};

} // namespace fxboard
