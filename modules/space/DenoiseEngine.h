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
    Engine();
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

private:
    /** The display bands of one window, in dB. */
    struct Bands
    {
        float sIn[WindowState::bands] {}, sOut[WindowState::bands] {}, sNoise[WindowState::bands] {},
            sGain[WindowState::bands] {};
    };

    void frame (WindowState& w);
    void track (WindowState& w);
    void gainRule (WindowState& w, const double* nz);
    void showBands (WindowState& w, const double* nz);
    void perChunk (WindowState& w);

    void startLearn();
    void endLearn();
    void closeSeg (WindowState& w);
    void publishLearn();
    void applyInstall();
    void useProfile (WindowState& w);
    WindowState* windowOfSize (int n);
    /** Makes w the window state in use, cleared, with the profile on its bins. */
    void select (WindowState& w);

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

    std::array<float, denoise::paramCount> q {}; ///< this chunk's parameter values, sanitised
    const std::vector<ov::ParamSpec> layout;
};

/** The module's factory: the full engine behind the strip's three controls. */
std::unique_ptr<ov::Engine> makeLiteEngine();

} // namespace denoise
