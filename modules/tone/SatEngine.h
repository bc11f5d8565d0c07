#pragma once

#include "OvFxProcessor.h"
#include "OvSnapshotLock.h"
#include "SatLayout.h"
#include "SatStereoVoice.h"
#include "dsp/OvBiquadCoeffs.h"

#include <array>
#include <vector>

namespace sat
{

/** The saturator: a drive stage with five curve flavours run at 4x to 16x, a bias that moves the
    working point, a tone tilt, a low cut before and a high cut after the curve, level matching
    and a scope of the dry and processed wave. Its latency is the same for every flavour and drive. */
class Engine : public ov::fx::Processor
{
public:
    static constexpr int scopeSize = 256;

    Engine();
    ~Engine() override;

protected:
    void start() override;
    void reset() override;
    int latencyFor (const float* p) override;
    void run (double* left, double* right, int n) override;
    void reportExtra (juce::DynamicObject* out) override;
    bool settled() override;

private:
    /** What the report shows, handed over under the snapshot lock. */
    struct Meter
    {
        float heat = 0.0f;
        float autoGain = 1.0f;
        int scopePos = 0;
        float scopeIn[scopeSize] {};
        float scopeOut[scopeSize] {};
    };

    void tuneBoth (int voiceIndex, int flavour, int depth, double b);

    // The steps of run(), in order.

    /** One chunk's settings, as read through the layout, and what follows from them alone. */
    struct Settings
    {
        double drive, bias, tone, lowcut, highcut;
        int flavour;
        bool autoOn, lcWanted, hcWanted;
        int need;               ///< the doublings beyond 4x the flavour needs at this drive and rate
        double kTarget, bTarget; ///< drive gain and working point the glides head for
    };
    Settings readSettings (int n);
    /** The first chunk: every glide starts at its target and the current voice is tuned. */
    void prime (const Settings& s);
    /** The two voices' cross-fade weights at the chunk's ends (a change of flavour or depth
        starts a fade to the other voice). */
    struct Fade
    {
        double w0 = 0.0, w1 = 0.0;
    };
    Fade fadeStep (const Settings& s, int other, int n);
    /** Where the drive gain, the working point and the tilt gains start and end in this chunk. */
    struct Ramps
    {
        double k0, k1, b0, b1, gl0, gl1, gh0, gh1;
    };
    Ramps glide (const Settings& s);
    /** The low and high cuts of one chunk (defined with the engine). */
    struct Cuts;
    Cuts planCuts (const Settings& s, int n);
    /** The drive values of every sample, for the current voice and (while fading) the other. */
    void fillDrives (const Ramps& r, int other, int n);
    /** The voices' outputs cross-faded, the DC blocker, the tilt and the high cut, into left and right. */
    void finish (double* left, double* right, int n, const Fade& f, const Ramps& r, const Cuts& cuts);
    /** The wet chunk's sum of squares; every filter memory flushed or emptied. */
    double settle (const Cuts& cuts, int other, const double* left, const double* right, int n);
    /** Level matching against the dry signal, the automatic gain and the heat. */
    void matchLevel (bool autoOn, double wetSum, double* left, double* right, int n);
    void publishScope (const double* left, int n);

    /** The tilt's low and high gains at a tone setting; the last one is kept. */
    struct TiltGains
    {
        double low = 1.0, high = 1.0;
    };
    TiltGains tiltGains (double tone);

    /** A flavour's curve and slope at a working point; the last one asked for is kept. */
    struct Point
    {
        double rb = 0.0, sb = 1.0;
    };
    Point pointOf (int model, double b);

    const std::vector<ov::ParamSpec> layout;
    std::array<float, sat::paramCount> q {}; ///< this chunk's parameter values, each read through its spec
    uint64_t qSerial = 0; ///< the frame's parameter count q was read at (0: none)

    int less = 0;
    int extra = 5;
    int LAT = 85;

    StereoVoice voices[2]; // both channels in each
    double lcz[2][2] {}, hcz[2][2] {};
    double tilt[2] {};
    double dcIn[2] {}, dcOut[2] {};

    double k = 1.0, b = 0.0, tone = 0.0;
    double lcFreq = 20.0, hcFreq = 20000.0;
    double lcBlend = 0.0, hcBlend = 0.0;

    int current = 0;
    bool fading = false;
    int wait = 0;
    double fadePos = 0.0;
    bool primed = false;

    double msIn = 0.0, msWet = 0.0, autoGain = 1.0, heat = 0.0;

    // Per sample of a chunk: the drive values of the current and the incoming voice, and the
    // position (i + 1) / n along the chunk's ramps.
    Drive driveNow[chunkSize], driveNext[chunkSize];
    double along[chunkSize] {};
    // Per channel, the current and the incoming voice's output of a chunk.
    double yNow[2][chunkSize] {}, yNext[2][chunkSize] {};

    Meter meter;
    ov::MeterSnapshot<Meter> snapshot;
    int unpublished = scopeSize; ///< scope points of meter not yet in the snapshot (at most scopeSize)

    double dcR = 0.0;
    double coreA = 0.0;
    double tiltA = 0.0;

    // Values worked out again only when what they depend on changes.
    int chunkN = 0;                       ///< the chunk length along, a20N, aMatchN and aGainN are for
    double a20N = 0.0, aMatchN = 0.0, aGainN = 0.0;
    double driveDb = 0.0, driveGain = 1.0;
    double toneAt = 0.0;
    TiltGains toneGains;
    int pointModel = -1;
    double pointB = 0.0;
    Point pointKept;
};

} // namespace sat
