#pragma once

#include "OvEngine.h"
#include "OvProductDescriptor.h"
#include "dsp/OvDelayTapFade.h"

#include <atomic>
#include <memory>
#include <vector>

namespace ov
{

/** The product-neutral audio processor: host parameters from the descriptor, one engine, the
    strip bypass crossfade against a latency-aligned dry copy, meters and saved state. */
class ShellProcessor : public juce::AudioProcessor, public juce::Timer
{
public:
    ShellProcessor();
    /** A processor for another product description (tests describe their own engines). */
    explicit ShellProcessor (void (*build) (ProductDescriptor&));
    ~ShellProcessor() override;

    const juce::String getName() const override { return "Verdane Brelm"; }

    void prepareToPlay (double sampleRate, int maximumBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override { return descriptor.isMidiEffect; }
    bool isMidiEffect() const override { return descriptor.isMidiEffect; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParam; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    /** The one program is named: hosts list it as a factory preset, and a preset needs a name. */
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback() override;

    /** Replaces the page's view-state text with its first 8000 characters. */
    void setUiText (const juce::String& text);
    juce::String getUiText() const;

    /** The song position of the current block, from the play head. */
    HostInfo readHostInfo();

    const ProductDescriptor& getDescriptor() const noexcept { return descriptor; }
    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }
    Engine& getEngine() noexcept { return *engine; }
    bool isPrepared() const noexcept { return prepared.load(); }

    /** A fresh copy of the current plain parameter values, in descriptor order (message thread). */
    std::vector<float> currentParamValues() const;

    // Read by the editor on the message thread.
    std::atomic<float> peakLevel { 0.0f };
    std::atomic<float> rmsLevel { 0.0f };
    std::atomic<float> hostBpm { 120.0f };
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> hostHasPosition { false };
    std::atomic<double> hostPpq { 0.0 };
    std::atomic<int32_t> stateCounter { 0 };
    std::atomic<double> winScale { 0.0 };

    static constexpr int maxUiTextLength = 8000;

private:
    static BusesProperties busesFor (const ProductDescriptor& d);
    static ProductDescriptor describe (void (*build) (ProductDescriptor&));
    void copyParams();
    void reportLatency (int samples);
    void writeDry (const juce::AudioBuffer<float>& buffer, int channels, int offset, int n);
    void readDry (int channels, int n, bool dryHeard);

    /** What leaves a block: its highest magnitude and its sum of squares. */
    struct Levels
    {
        float peak = 0.0f;
        double sumSquares = 0.0;
    };
    /** Hands the block's events to a product that takes MIDI; true when it has no audio path
        (the block is then done with). */
    bool serveMidi (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int totalSamples);
    /** The side-chain bus's two channels in the buffer (the first twice for a mono bus), or none. */
    void findSidechain (const juce::AudioBuffer<float>& buffer, int first, const float* (&source)[2]);
    /** A mono input spread to both channels; output channels past the ones served cleared. */
    void spreadInput (juce::AudioBuffer<float>& buffer, int inChannels, int channels, int totalSamples);
    /** One piece of at most the prepared size through the engine and the bypass blend. */
    void runPiece (juce::AudioBuffer<float>& buffer, int channels, int offset, int n, const float* const* sideSource,
                   const HostInfo& host, float target, Levels& levels);
    void cleanWet (float* const* channels, int W, int n, Levels& levels);
    void blendDry (float* const* channels, int W, int n, float target, Levels& levels);
    void settleToggles();

    ProductDescriptor descriptor;
    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<Engine> engine;

    std::vector<std::atomic<float>*> rawValues;
    std::vector<float> defaults;
    std::vector<float> paramValues;
    juce::AudioParameterBool* bypassParam = nullptr;
    int32_t bypassParamIndex = -1;

    juce::CriticalSection uiLock;
    juce::String uiText;

    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> sidechainBuffer;
    /** The ring that delays the dry copy, sized at prepare for the engine's largest latency plus
        a block; the tap follows the latency the engine reports now. */
    juce::AudioBuffer<float> dryDelay;
    int32_t dryDelayPos = 0;
    int32_t dryDelayMax = 0;
    DelayTapFade dryTap;
    float bypassFade = 0.0f;
    float fadeStep = 0.001f;
    std::atomic<bool> prepared { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellProcessor)
};

} // namespace ov
