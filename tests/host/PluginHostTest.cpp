// The built plug-in binary, loaded by path through JUCE's VST3 hosting.

#include "OvProductDescriptor.h"
#include "Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The path comes from the environment, so one test binary can run against a bundle built anywhere;
// an unset variable gives an empty string, which the fixture turns into a skip.
juce::String bundlePath()
{
    const char* env = std::getenv ("BRELM_VST3");
    return env != nullptr ? juce::File (env).getFullPathName() : juce::String();
}

// Scans the bundle and instantiates the first description found. Both failures return null, but
// only a failed creation records an error here, and ADD_FAILURE does not end the test, so callers
// must check the pointer before using it.
std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath());
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], rate, block, error);
    if (instance == nullptr)
        ADD_FAILURE() << error;
    return instance;
}

juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    return nullptr;
}

// Feeds the same noise to both channels in consecutive blocks, asking blockAt (k) for the size of
// block k, which must be above zero or the loop never advances. Results accumulate in bad and peak
// without a reset, so the caller starts them at 0.
void runNoise (juce::AudioPluginInstance& p, int totalSamples, std::function<int (int)> blockAt, int& bad, double& peak)
{
    const auto in = testsig::noise (totalSamples, 0.5f, 7);
    juce::MidiBuffer midi;
    int done = 0;
    for (int k = 0; done < totalSamples; ++k)
    {
        // The last block is cut to what is left: 44100 samples in blocks of 512 make 86 full
        // blocks and one of 68.
        const int n = std::min (blockAt (k), totalSamples - done);
        juce::AudioBuffer<float> b (2, n);
        b.copyFrom (0, 0, in.data() + done, n);
        b.copyFrom (1, 0, in.data() + done, n);
        p.processBlock (b, midi);
        // A NaN magnitude would lose the comparison in std::max and leave peak as it was, so
        // broken samples have to be counted separately.
        bad += testsig::badSamples (b);
        peak = std::max (peak, (double) b.getMagnitude (0, n));
        done += n;
    }
}
} // namespace

class PluginBinary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (bundlePath().isEmpty() || ! juce::File (bundlePath()).exists())
            GTEST_SKIP() << "no built bundle (BRELM_VST3)";
    }
};

TEST_F (PluginBinary, DescribesItself)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath());
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "Verdane Brelm");
    EXPECT_TRUE (found[0]->category.contains ("Fx"));
    EXPECT_FALSE (found[0]->isInstrument);
}

TEST_F (PluginBinary, PublishesTheProductParameters)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    const auto& params = p->getParameters();
    // The 75 product parameters; JUCE's VST3 wrapper may add its own program and bypass helpers.
    ASSERT_GE (params.size(), 75);

    // A null text or label is left unchecked, while an empty label is checked and must come back
    // empty.
    struct Case { int index; const char* name; const char* defaultText; const char* label; };
    const Case cases[] = {
        { 0, "Input", "0.00", "dB" },
        { 1, "Blend", "100", "%" },
        { 2, "Output", "0.00", "dB" },
        { 3, "Bypass", nullptr, "" },
        { 4, "Gate THRESHOLD", nullptr, nullptr },
        { 74, "Limit Bypass", nullptr, "" },
    };
    for (const auto& c : cases)
    {
        auto* param = params[c.index];
        EXPECT_EQ (param->getName (100), juce::String (c.name)) << c.index;
        if (c.defaultText != nullptr)
            EXPECT_EQ (param->getText (param->getDefaultValue(), 100), juce::String (c.defaultText)) << c.name;
        if (c.label != nullptr)
            EXPECT_EQ (param->getLabel(), juce::String (c.label)) << c.name;
    }

    // Every parameter against the product's own description: id (as the VST3 wrapper hashes it),
    // name, default, and text that parses back to the same value.
    ov::ProductDescriptor d;
    ov::buildProductDescriptor (d);
    ASSERT_EQ (d.params.size(), 75u);
    for (int i = 0; i < 75; ++i)
    {
        auto* param = params[i];
        const auto& spec = d.params[(size_t) i];
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param);
        ASSERT_NE (hosted, nullptr);
        // Masking off the sign bit keeps the hashed id non-negative: a hash of -1 becomes
        // 2147483647 in the id's decimal text.
        EXPECT_EQ (hosted->getParameterID(), juce::String ((int) ((uint32_t) spec.id.hashCode() & 0x7fffffffu))) << spec.id;
        EXPECT_EQ (param->getName (100), ov::repairUtf8 (spec.name)) << spec.id;

        const auto def = param->getDefaultValue();
        if (spec.kind == ov::ParamSpec::kindNumber)
        {
            EXPECT_NEAR (def, spec.toNormalised (spec.def), 1e-5f) << spec.id;
            EXPECT_EQ (param->getText (def, 100), spec.valueToText (spec.def)) << spec.id;
        }
        else if (spec.kind == ov::ParamSpec::kindChoice)
        {
            EXPECT_EQ (param->getText (def, 100), ov::repairUtf8 (spec.choices[(int) spec.def])) << spec.id;
        }
        else
        {
            EXPECT_EQ (def > 0.5f, spec.def > 0.5f) << spec.id;
        }
        // Texts are compared instead of values because a text may be rounded and a choice may snap
        // to a step: 0.37 need not come back as 0.37, but what it turns into must show the same
        // text.
        for (float v : { 0.0f, 0.37f, 1.0f })
        {
            const auto text = param->getText (v, 100);
            const auto back = param->getValueForText (text);
            EXPECT_EQ (param->getText (back, 100), text) << spec.id << " " << text;
        }
    }

    auto* out = byName (*p, "Output");
    ASSERT_NE (out, nullptr);
    // Output spans -24 to +24 dB, so -6 dB is 18 / 48 = 0.375 and the default of 0 dB is 0.5.
    EXPECT_NEAR (out->getValueForText ("-6"), (-6.0f + 24.0f) / 48.0f, 1e-5f);
    EXPECT_NEAR (out->getValueForText ("nan"), 0.5f, 1e-5f); // not a number: the default
}

TEST_F (PluginBinary, BypassGivesTheLatencyAlignedInput)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    p->setPlayConfigDetails (2, 2, 48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    // JUCE's VST3 host reads the latency before it activates the plug-in, and hears of a change
    // only through an asynchronous restart: the second activation reads what the first one set.
    p->releaseResources();
    p->prepareToPlay (48000.0, 512);
    const int latency = p->getLatencySamples();
    EXPECT_GT (latency, 0); // the default chain has look-ahead and oversampling
    auto* bypass = p->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // Bypass is set before the first block so that the crossfade falls into the opening samples,
    // which the comparison skips.
    bypass->setValueNotifyingHost (1.0f);

    const auto in = testsig::noise (48000 + latency, 0.3f, 3);
    juce::MidiBuffer midi;
    // Collects the left channel for a comparison from sample 2048 on, past the 960 samples that 20
    // ms take at 48 kHz. The input index is i - latency, so the latency must not exceed 2048.
    std::vector<float> out;
    for (size_t off = 0; off < in.size(); off += 512)
    {
        const int n = (int) std::min<size_t> (512, in.size() - off);
        juce::AudioBuffer<float> b (2, n);
        b.copyFrom (0, 0, in.data() + off, n);
        b.copyFrom (1, 0, in.data() + off, n);
        p->processBlock (b, midi);
        for (int i = 0; i < n; ++i)
            out.push_back (b.getSample (0, i));
    }
    // After the 20 ms crossfade the output is the input delayed by the reported latency.
    for (size_t i = 2048; i < out.size(); ++i)
        ASSERT_NEAR (out[i], in[i - (size_t) latency], 1e-6f) << i << " latency " << latency;
    p->releaseResources();
}

TEST_F (PluginBinary, StateRoundTripThroughTheHostApi)
{
    auto a = load();
    ASSERT_NE (a, nullptr);
    // Output moves from 0 dB to 0.25 * 48 - 24 = -12 dB, so a restore that did nothing could not
    // pass the checks on b.
    byName (*a, "Output")->setValueNotifyingHost (0.25f);
    byName (*a, "Blend")->setValueNotifyingHost (0.6f);
    juce::MemoryBlock state;
    a->getStateInformation (state);
    ASSERT_GT (state.getSize(), 9u);

    auto b = load();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (byName (*b, "Output")->getValue(), 0.25f, 1e-6f);
    EXPECT_NEAR (byName (*b, "Blend")->getValue(), 0.6f, 1e-6f);

    // Saving again must give the same bytes, which also catches state that the two parameters do
    // not show and forbids anything particular to one instance in the block.
    juce::MemoryBlock again;
    b->getStateInformation (again);
    EXPECT_EQ (again, state);
}

TEST_F (PluginBinary, ProcessesNoiseCleanlyAtEveryRateAndBlockSize)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // A size of -1 stands for random blocks of 1 to 1024 samples; nextInt (1024) gives 0 to
        // 1023, hence the added 1.
        for (int block : { 32, 64, 128, 256, 512, 1024, -1 })
        {
            const int maxBlock = block > 0 ? block : 1024;
            auto p = load (rate, maxBlock);
            ASSERT_NE (p, nullptr);
            p->setPlayConfigDetails (2, 2, rate, maxBlock);
            p->prepareToPlay (rate, maxBlock);
            int bad = 0;
            double peak = 0.0;
            juce::Random rng (42);
            runNoise (*p, (int) rate, [&] (int) { return block > 0 ? block : 1 + rng.nextInt (maxBlock); }, bad, peak);
            EXPECT_EQ (bad, 0) << rate << " Hz, block " << block;
            // The noise stays within 0.5, so the bound lets the output rise to eight times that,
            // about 18 dB.
            EXPECT_LT (peak, 4.0) << rate << " Hz, block " << block;
            p->releaseResources();
        }
    }
}
