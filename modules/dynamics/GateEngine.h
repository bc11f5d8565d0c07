#pragma once

#include "GateChannel.h"
#include "GateLayout.h"
#include "OvFxProcessor.h"
#include "OvSnapshotLock.h"
#include "dsp/OvBiquadCoeffs.h"

#include <array>
#include <vector>

namespace gate
{

/** The gate: shuts (Gate), turns quiet sound down by a ratio (Expander) or ducks (Duck) according
    to the level of a key, the input itself or the side-chain, heard through two optional key
    filters and a 5 ms peak detector. The sound is delayed by the look-ahead so that the gain is
    already moving when a hit arrives. */
class Engine : public ov::fx::Processor
{
public:
    Engine();
    ~Engine() override;

protected:
    void start() override;
    void reset() override;
    int latencyFor (const float* p) override;
    void run (double* left, double* right, int n) override;
    void reportExtra (juce::DynamicObject* out) override;
    bool settled() override;
    void slept (int n) override;

private:
    /** What the report shows, handed over under the snapshot lock. */
    struct Meter
    {
        float red = 0.0f, redMin = 0.0f, key = 0.0f, open = 0.0f, flips = 0.0f, ext = 0.0f;
    };

    /** The decision's values for the current chunk (rngNow and floorNow move inside it while
        RANGE glides). */
    struct Decision
    {
        double thr = -26.0, ratio = 2.0, knee = 6.0, thOpen = 1.0, thClose = 1.0;
        double stepA = 1.0, kDown = 1.0, kUp = 1.0, rngNow = 40.0, floorNow = 0.01, openBelow = 1.0;
        int holdN = 0;
        bool mExp = false, mDuck = false;
    };

    /** One sample of one channel's decision and gain for detector level d (linear), with the
        chunk's decision values; open/close changes are counted into flipCount. */
    template <bool expander, bool duck, typename C>
    static double step (C& c, double d, const Decision& v, int& flipCount) noexcept;

    /** What step() reads and writes of a channel, for a look at one more sample without moving it. */
    struct Decided
    {
        double g, red;
        int on, hold;
    };

    /** True when a sample of silence would leave the channel's decision as it stands. */
    template <bool expander, bool duck>
    bool restsOnSilence (const Channel& c) const noexcept;

    /** The key of one channel through the key filters, and its detector, over a chunk. */
    void detect (Channel& c, const double* src, double* key, double* level, int n) noexcept;

    /** Decisions, gains and smoothers over a chunk, into gainL and gainR. */
    template <bool expander, bool duck>
    void decide (int n, int settle0, bool gliding, double r0, double dr) noexcept;

    /** The parameter array with values that are not numbers at their defaults and all of them
        held to their ranges. */
    void readParams (const float* raw) noexcept;

    /** The RANGE glide over a chunk: where it starts and ends, and its step per sample. */
    struct RangeGlide
    {
        double from = 0.0, to = 0.0, step = 0.0;
        bool gliding = false;
    };

    /** The first chunk after a reset: gains at rest for silence, glides where their targets are. */
    void cleanStart (int mode, double range, bool listenOn) noexcept;
    /** A change of a watched value keeps the gain smoother engaged for a quarter of a second. */
    void watchParams() noexcept;
    /** Moves RANGE a chunk towards its value, so the floor never jumps. */
    RangeGlide glideRange (double range, double k20, int n) noexcept;
    /** The decision's values for this chunk, with the range r1 it ends on. */
    void setDecision (int mode, double r1) noexcept;
    /** The sound through the look-ahead delay, times the applied gains. */
    void delaySound (double* left, double* right, int n) noexcept;
    /** Key listen: the key replaces the sound and the dry signal as far as the listen glide has come. */
    void keyListen (double* left, double* right, int n, double k20, bool listenOn) noexcept;
    /** The fade-in of the sound after a clean start, and its length in samples. */
    void wakeFade (double* left, double* right, int n) noexcept;
    int wakeFadeLength() const noexcept;

    /** The key filters' fades, frequencies and coefficients for this chunk. */
    void moveKeyFilters (double k20, double stepMix);

    /** Clears what is not a number and what would shrink for ever. */
    void repair() noexcept;

    void publishMeter() noexcept;

    Channel ch[2];

    bool fresh = true;
    bool hpValid = false, lpValid = false;
    int wp = 0, wake = 0;
    double rng = 40.0, lis = 0.0;
    double hpF = 20.0, lpF = 20000.0, hpAt = 0.0, lpAt = 0.0, hpMix = 0.0, lpMix = 0.0;

    Decision dec;

    double gMin = 1.0, gMax = 1.0, keyPk = 0.0;
    int flips = 0;
    bool usingExt = false;

    float watched[9] {};
    int settleCount = 0;
    bool keyQuiet = false; ///< the last chunk ended with nothing in either detector's window

    ov::BiquadCoeffs hpA, hpB, lpA, lpB;

    ov::MeterSnapshot<Meter> meter;

    // Per chunk: the values read from the parameters, the key-filter fades at each end, and
    // what the detector heard (for key listen).
    std::array<float, gate::paramCount> q {};
    uint64_t qSerial = 0; ///< the frame's parameter count q was read at (0: none)
    double hpMix0 = 0.0, lpMix0 = 0.0;
    bool hpOn = false, lpOn = false;
    double keyL[chunkSize] {}, keyR[chunkSize] {};
    double envL[chunkSize] {}, envR[chunkSize] {}; ///< detector levels, then with the stereo link
    double gainL[chunkSize] {}, gainR[chunkSize] {}; ///< the applied gains
    int W = 240;                                     ///< the detector's window
    double link = 1.0;                               ///< STEREO LINK as a fraction

    double floorAt = -1.0, floorOf = 1.0; ///< the floor of the last settled RANGE, kept
    double aS = 0.0;                      ///< the 2 ms gain smoother's factor

    // Worked out again only when what they come from moves: the 20 ms glide factor of a chunk
    // length, the thresholds of a parameter read, the release step of those and a RANGE.
    int k20N = 0;
    double k20Rate = 0.0, k20Of = 0.0;
    uint64_t thSerial = 0, downSerial = 0;
    double thOpenOf = 1.0, thCloseOf = 1.0, downR1 = 0.0, kDownOf = 1.0;

    const std::vector<ov::ParamSpec> layout;
};

} // namespace gate
