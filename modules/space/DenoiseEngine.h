#pragma once

#include "DenoiseLayout.h"
#include "DenoiseWindowState.h"
#include "OvFxProcessor.h"
#include "OvSnapshotLock.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace denoise
{

/** The denoiser: short-time spectral noise reduction. Every quarter window both channels go
    through one complex transform; each frequency is lowered by a Wiener gain from its
    signal-to-noise ratio against a learned noise profile or a floor tracked by minimum
    statistics, smoothed across frequency and in time, and resynthesised by overlap-add. The
    window length (the latency) follows QUALITY and the sample rate. */
class Engine : public ov::fx::Processor
{
public:
    /** spreadWork false: every window's work is done in the block that completes it, at every
        rate, with no added delay (the plain reference for the spread work). */
    explicit Engine (bool spreadWork = true);
    ~Engine() override;

    void idle (const float* params) override;
    juce::String saveExtra() override;
    void loadExtra (const juce::String& text) override;

    /** Not on the audio thread: holds these 2049 levels (or none: forgets the profile) and hands
        them to the audio thread. */
    void installProfile (const float* levels, double fs);
    /** Not on the audio thread: takes over a finished learn from the audio thread. */
    void collectLearn();

protected:
    void start() override;
    void reset() override;
    int latencyFor (const float* p) override;
    void run (double* left, double* right, int n) override;
    void reportExtra (juce::DynamicObject* out) override;
    void set (const juce::String& key, const juce::var& value) override;
    void onMessage (const juce::var& msg) override;
    bool settled() override;
    void slept (int n) override;

private:
    /** The display bands of one window, in dB. */
    struct Bands
    {
        float sIn[WindowState::bands] {}, sOut[WindowState::bands] {}, sNoise[WindowState::bands] {},
            sGain[WindowState::bands] {};
    };

    /** What a window's work reads from the chunk it was taken in, kept for the steps that come
        later. */
    struct Taken
    {
        bool adaptive = false, learning = false, soft = false, cut = false, silent = false;
        bool heard = false, trackOn = false, autoFloor = false;
        int outAt = 0;   ///< where its output starts in the output rings
        int reorder = 0; ///< the transform's reordering steps still to run before its butterflies
        double thr = 2.5, beta = 0.9, aAtt = 1.0, aRel = 0.2;
        float smoothing = 0.0f, reduction = 0.0f, tilt = 0.0f;
    };

    /** The steps of one window's work, in order. */
    enum class Step
    {
        learnSort, learnLevels, learnInstall, forward, spectrum, trackLog, trackPeaks, trackExp, floors, gains, smooth, apply, inverse,
        overlap, bands, done
    };

    /** Takes the window that a hop has just completed: learn and profile changes first, then this
        chunk's values and the windowed input; the steps follow, all at once or spread. */
    void takeWindow (WindowState& w);
    /** Runs the next step of the window's work. */
    void runStep (WindowState& w);
    /** Runs the steps that the samples since the window was taken have paid for. */
    void advance();
    /** Runs every step left (before anything that would change what they read). */
    void finishWindow();
    double costOf (const WindowState& w, Step s) const noexcept;

    /** The steps of a chunk: a learn starting or ending, the samples through the rings (taking
        a window every hop), listening, and the copies the report reads. */
    void followLearnFlag (WindowState& w);
    void throughRings (WindowState& w, double* left, double* right, int n);
    void listen (double* left, double* right, int n);
    void copyReport();

    /** The steps of a window's work, each in the order of the algorithm: the power per bin, the
        tracker's bias and floor, the gains (or the learn), their smoothing (false when their sum
        is broken), their application and the overlap-add. */
    void measure (WindowState& w);
    void trackBias (WindowState& w);
    void trackFloor (WindowState& w);
    void gainsOrLearn (WindowState& w);
    bool smoothGains (WindowState& w);
    /** Points from .. to - 1 of the window (it runs in slices). */
    void applyGains (WindowState& w, int from, int to);
    void overlapAdd (WindowState& w);

    bool trackStart (WindowState& w);
    void trackLimit (WindowState& w);
    void gainRule (WindowState& w, const double* nz);
    void showBands (WindowState& w, const double* nz);
    void perChunk (WindowState& w);
    void makeFloors (WindowState& w, float smoothing, float reduction, float tilt);
    void learnMeans (WindowState& w, int from, int to);
    void learnLevels (WindowState& w);
    void learnInstall (WindowState& w);

    void startLearn();
    /** Ends the learn; true when the means and the profile are still to be made. */
    bool endLearn();
    void closeSeg (WindowState& w);
    void publishLearn();
    void applyInstall();
    void useProfile (WindowState& w);
    WindowState* windowOfLatency (int n);
    /** Makes w the window state in use, cleared, with the profile on its bins. */
    void select (WindowState& w);

    const bool spreadWork;
    std::array<std::unique_ptr<WindowState>, 3> windows;
    WindowState* current = nullptr;

    bool hasProfile = false, learning = false, autoFloor = false, soft = false, publishPending = false;
    double profFs = 48000.0, lis = 0.0, red = 0.0;
    double thr = 2.5, beta = 0.9, aAtt = 1.0, aRel = 0.2;
    double learnSeconds = 0.0;
    int learnStatus = 0;
    std::vector<double> profPow;
    std::vector<float> prof, profOut;

    ov::SnapshotLock publishLock;
    std::vector<float> pubDb;
    double pubFs = 0.0, pubSeconds = 0.0;
    int pubStatus = 0;
    std::atomic<bool> pubReady { false };

    ov::SnapshotLock installLock;
    std::vector<float> inDb;
    double inFs = 0.0;
    std::atomic<int> installCmd { 0 };

    juce::CriticalSection profileSection;
    std::vector<float> heldDb;
    double heldFs = 0.0, heldSeconds = 0.0;
    bool held = false;

    std::atomic<bool> learnFlag { false }, listenFlag { false }, profileWanted { false };

    std::atomic<bool> repLearning { false }, repProf { false }, repAuto { false };
    std::atomic<float> repReduction { 0.0f }, repLearnT { 0.0f };
    std::atomic<int> repSize { 0 };

    std::atomic<int> learnEvent { 0 };
    std::atomic<float> shortSeconds { 0.0f };

    ov::MeterSnapshot<Bands> snapBands; ///< the band snapshot with its one-word lock
    Bands bandsNow;

    // The window whose work is under way: its step, the progress inside the step, what it took,
    // and the work paid for so far by the samples since.
    WindowState* working = nullptr;
    Step step = Step::done;
    int stepPart = 0;
    Taken taken;
    double credit = 0.0, pay = 0.0;

    /** A learn, a profile, a listen switch or a window's work still to come. */
    bool messagesPending() const noexcept;
    int quietIn = 0; ///< samples of silent input in a row (counted up to 2^20)
    double hushL[chunkSize] {}, hushR[chunkSize] {}; ///< a chunk of silence, run while asleep

    std::array<float, denoise::paramCount> q {}; ///< this chunk's parameter values, sanitised
    uint64_t qSerial = 0;                        ///< the frame's parameter count q was read at (0: none)
    uint64_t derivedSerial = 0;                  ///< the count thr, beta, aAtt and aRel were worked out at
    const WindowState* derivedFor = nullptr;     ///< and the window they were worked out for
    const std::vector<ov::ParamSpec> layout;
};

/** The module's factory: the full engine behind the strip's three controls. */
std::unique_ptr<ov::Engine> makeLiteEngine();

} // namespace denoise
