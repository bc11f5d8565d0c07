#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <mutex>
#include <vector>

namespace quarl
{

/** The EQ's spectrum display: the audio thread pushes its mono output into a lock-free FIFO,
    the message thread turns the newest 8192 samples into sixth-octave band levels on each idle
    tick. Only the FIFO is shared with the audio thread; everything else sits behind a mutex that
    the audio thread never takes, so a prepare on a host thread cannot race idle or report. */
class Analyser
{
public:
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int fifoSize = 32768;
    static constexpr float floorDb = -120.0f;

    struct Band
    {
        double centre = 0.0;
        int lo = 0;
        int hi = 0;
    };

    Analyser();

    /** Any non-audio thread, while no block runs: rebuild the band table and window, empty the FIFO. */
    void prepare (double sampleRate);

    /** Audio thread: push a block of output (right may be null for mono). Drops what does not fit. */
    void feed (const float* left, const float* right, int n) noexcept;

    /** Message thread: take what arrived and update the band levels. */
    void idle();

    /** Message thread: "spec", and "bands" once after prepare or a request. */
    void report (juce::DynamicObject* out);

    /** Message thread: the next report carries "bands" again. */
    void requestBands();

    int bandCount() const;

private:
    void buildBands();

    juce::AbstractFifo fifo { fifoSize };
    juce::HeapBlock<float> fifoData;
    juce::dsp::FFT fft { fftOrder };
    juce::HeapBlock<float> work;

    mutable std::mutex tableLock;
    double sampleRate = 48000.0;
    std::vector<float> window;
    float windowGain = 0.0f;
    std::vector<float> history;
    int historyPos = 0;
    std::vector<Band> bands;
    std::vector<float> levels;
    bool bandsSent = false;
};

} // namespace quarl
