/*
 * Checks how the built plug-in behaves towards a host: its program and parameter lists, its saved
 * state, and audio blocks sent at unusual moments. Each check opens its own instance and returns
 * an empty text when it passes, or a description of what went wrong. The list checks read the
 * plug-in through Vst3ControllerView; the block checks use RawProcessor, which calls the VST3
 * process function directly with buffers from GuardedChannels. Random values come from generators
 * with fixed seeds, so a failure can be repeated.
 */
#include "ConformanceChecks.h"

#include "OvShellProcessor.h"
#include "Vst3ControllerView.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <random>

namespace hostcheck
{

namespace
{
using namespace Steinberg;

/** Channels with guard zones before and after, filled with a mark no plug-in writes. */
class GuardedChannels
{
public:
    // With 64 samples a channel takes 576 floats: guard at 0 to 255, audio at 256 to 319, guard at
    // 320 to 575. The pointers lead into this object's own storage, so a copy would still point at
    // the buffers of the object it was copied from.
    GuardedChannels (int channels, int samples) : length (samples)
    {
        for (int ch = 0; ch < channels; ++ch)
            storage.emplace_back ((size_t) (samples + 2 * guard), mark);
        for (auto& s : storage)
            pointers.push_back (s.data() + guard);
    }

    float** channels() noexcept { return pointers.data(); }
    int numChannels() const noexcept { return (int) storage.size(); }
    float* channel (int ch) noexcept { return pointers[(size_t) ch]; }

    /** Empty when both guard zones of every channel still hold the mark. */
    juce::String guardDamage() const
    {
        // Both zones are walked together, and the first damaged position ends the search. A write
        // to index 255 is found at i = 255 and reported as 1 sample before the start. Writes
        // further than 256 samples outside the channel are not seen.
        for (size_t ch = 0; ch < storage.size(); ++ch)
            for (int i = 0; i < guard; ++i)
            {
                if (storage[ch][(size_t) i] != mark)
                    return "channel " + juce::String ((int) ch) + " written " + juce::String (guard - i) + " samples before its start";
                if (storage[ch][(size_t) (guard + length + i)] != mark)
                    return "channel " + juce::String ((int) ch) + " written " + juce::String (i + 1) + " samples past its end";
            }
        return {};
    }

private:
    // The audio starts this many floats into each channel's storage, so one constant serves both
    // zones and the pointer offset.
    static constexpr int guard = 256;
    // Compared exactly, which works because the zones are filled from this same float constant.
    static constexpr float mark = 7.25e7f;
    int length;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
};

/** The plug-in's IAudioProcessor, reached through its IComponent as a host reaches it; a block
    handed to it is not filtered by JUCE's hosting, which only processes while it is active. */
class RawProcessor
{
public:
    // processor stays null when the component or the interface cannot be had, so valid() must be
    // asked before block() or blocks(). The instance is held by reference and has to outlive this
    // object; the checks declare it first, so it is destroyed last.
    explicit RawProcessor (juce::AudioPluginInstance& p) : instance (p)
    {
        if (auto* component = componentOf (p))
            component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    }
    ~RawProcessor()
    {
        // queryInterface() handed over a counted reference, which is given back here.
        if (processor != nullptr)
            processor->release();
    }
    bool valid() const noexcept { return processor != nullptr; }

    /** One block of n samples: noise on the main input, every other input silent. Returns the
        first problem found (guards, the input written, non-finite output); the main output's
        peak goes to peakOut. */
    juce::String block (int n, std::mt19937& rng, double& peakOut)
    {
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<std::unique_ptr<GuardedChannels>> ins, outs;
        std::vector<Vst::AudioBusBuffers> inBuses, outBuses;
        for (int dir = 0; dir < 2; ++dir)
        {
            const bool input = dir == 0;
            auto& owned = input ? ins : outs;
            auto& buses = input ? inBuses : outBuses;
            for (int b = 0; b < instance.getBusCount (input); ++b)
            {
                auto* bus = instance.getBus (input, b);
                // The last enabled layout gives a bus that is switched off at the moment the
                // channels it had when on. A missing bus gets none.
                const int channels = bus != nullptr ? bus->getLastEnabledLayout().size() : 0;
                // Held by pointer, so the channel array handed to the plug-in stays in place while
                // the vector grows.
                owned.push_back (std::make_unique<GuardedChannels> (channels, n));
                // Outputs start at zero, so one the plug-in leaves untouched counts as silence.
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        owned.back()->channel (ch)[i] = (input && b == 0) ? noise (rng) : 0.0f;
                Vst::AudioBusBuffers buffers {};
                buffers.numChannels = channels;
                buffers.channelBuffers32 = owned.back()->channels();
                buses.push_back (buffers);
            }
        }
        // Only the main input is copied and compared. The other inputs are covered by the guard
        // test alone.
        std::vector<std::vector<float>> inputCopy;
        if (! ins.empty())
            for (int ch = 0; ch < ins[0]->numChannels(); ++ch)
                inputCopy.emplace_back (ins[0]->channel (ch), ins[0]->channel (ch) + n);

        // Cleared to zero, so the block carries no parameter changes, events or process context,
        // just audio.
        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = n;
        data.numInputs = (int32) inBuses.size();
        data.numOutputs = (int32) outBuses.size();
        // Taken after both lists are complete, since adding a bus could move them.
        data.inputs = inBuses.empty() ? nullptr : inBuses.data();
        data.outputs = outBuses.empty() ? nullptr : outBuses.data();
        processor->process (data);

        // The guards come first, so a write outside the buffers is reported before anything about
        // their content. A return before the peak is reset below leaves peakOut as the caller set
        // it.
        for (size_t b = 0; b < ins.size(); ++b)
            if (auto why = ins[b]->guardDamage(); why.isNotEmpty())
                return "input bus " + juce::String ((int) b) + ": " + why;
        for (size_t b = 0; b < outs.size(); ++b)
            if (auto why = outs[b]->guardDamage(); why.isNotEmpty())
                return "output bus " + juce::String ((int) b) + ": " + why;
        for (size_t ch = 0; ch < inputCopy.size(); ++ch)
            if (! std::equal (inputCopy[ch].begin(), inputCopy[ch].end(), ins[0]->channel ((int) ch)))
                return "the input of channel " + juce::String ((int) ch) + " was written";
        peakOut = 0.0;
        if (! outs.empty())
            for (int ch = 0; ch < outs[0]->numChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = outs[0]->channel (ch)[i];
                    // Tested before the peak is taken, as a NaN would slip through std::max
                    // unnoticed.
                    if (! std::isfinite (x))
                        return "output sample " + juce::String (i) + " of channel " + juce::String (ch) + " is " + juce::String (x);
                    peakOut = std::max (peakOut, (double) std::abs (x));
                }
        return {};
    }

    /** Blocks of the given sizes; the largest main-output peak goes to peakOut. */
    juce::String blocks (std::initializer_list<int> sizes, double& peakOut)
    {
        // The fixed seed gives the same noise in each call, and the generator runs on from block
        // to block, so the blocks differ from one another.
        std::mt19937 rng (17);
        peakOut = 0.0;
        for (int n : sizes)
        {
            double peak = 0.0;
            // Stops at the first failing block and names its size, which tells apart the sizes a
            // check tries.
            if (auto why = block (n, rng, peak); why.isNotEmpty())
                return "block of " + juce::String (n) + ": " + why;
            peakOut = std::max (peakOut, peak);
        }
        return {};
    }

private:
    juce::AudioPluginInstance& instance;
    Vst::IAudioProcessor* processor = nullptr;
};

// JUCE reports its default step count for a continuous parameter; a lower count means real steps.
bool isStepped (juce::AudioProcessorParameter* p) { return p->getNumSteps() < juce::AudioProcessor::getDefaultNumParameterSteps(); }

/** The normalised value a stepped parameter of `steps` steps holds for a written value. */
float toStep (float v, int steps)
{
    // Five steps lie at 0, 0.25, 0.5, 0.75 and 1: 0.6 * 4 = 2.4 rounds to 2, giving 0.5. steps has
    // to be at least 2, as steps - 1 is the divisor.
    const float last = (float) (steps - 1);
    return (float) juce::roundToInt (juce::jlimit (0.0f, 1.0f, v) * last) / last;
}

std::vector<float> valuesOf (const juce::Array<juce::AudioProcessorParameter*>& params)
{
    std::vector<float> out;
    for (auto* p : params)
        out.push_back (p->getValue());
    return out;
}

/** Writes a random value to every parameter in the given order, then lets one block carry them
    to the processor as a host does. Values stay off the exact steps: 0.03 to 0.97. */
void writeRandom (juce::AudioPluginInstance& p, const juce::Array<juce::AudioProcessorParameter*>& params,
                  const std::vector<int>& order, std::mt19937& rng)
{
    std::uniform_real_distribution<float> value (0.03f, 0.97f);
    // order holds indices into params. The generator is passed by reference, so a second call
    // writes different values.
    for (int i : order)
        params[i]->setValue (value (rng));
    play (p, 256, 2, [] (int) { return 256; });
}
} // namespace

Outcome checkProgramsNamed()
{
    auto p = open();
    const Vst3ControllerView view (*p);
    if (view.error.isNotEmpty())
        return view.error;
    juce::StringArray unnamed;
    int count = 0;
    // Nameless entries are collected rather than ending the check at the first, so the message
    // lists them together.
    for (const auto& list : view.programLists)
    {
        if (list.name.trim().isEmpty())
            unnamed.add ("a program list has no name");
        for (int k = 0; k < list.programs.size(); ++k, ++count)
            if (list.programs[k].trim().isEmpty())
                unnamed.add ("program list \"" + list.name + "\", program " + juce::String (k) + ": no name");
    }
    std::printf ("  %d program list%s, %d program%s\n", (int) view.programLists.size(),
                 view.programLists.size() == 1 ? "" : "s", count, count == 1 ? "" : "s");
    // With nothing collected this is an empty text, which means the check passed.
    return unnamed.joinIntoString ("; ");
}

Outcome checkListsAgree()
{
    auto p = open();
    const Vst3ControllerView view (*p);
    if (view.error.isNotEmpty())
        return view.error;
    // The product's processor built directly, without the plug-in wrapper, serves as the reference
    // for what the host side reads.
    ov::ShellProcessor product;
    juce::StringArray problems;

    // Programs: one list holding the product's programs, by name and in order.
    const int programs = product.getNumPrograms();
    // No programs must mean no list, otherwise exactly one. The names are compared only when that
    // holds, so index 0 below exists.
    if (programs == 0 ? ! view.programLists.empty() : view.programLists.size() != 1)
        problems.add (juce::String ((int) view.programLists.size()) + " program lists for " + juce::String (programs) + " programs");
    else if (programs > 0)
    {
        const auto& names = view.programLists[0].programs;
        if (names.size() != programs)
            problems.add ("the program list holds " + juce::String (names.size()) + " programs, the product has " + juce::String (programs));
        // Runs over the shorter length, so a count that differs still gets its names compared as
        // far as both go.
        for (int i = 0; i < std::min (names.size(), programs); ++i)
            if (names[i] != product.getProgramName (i))
                problems.add ("program " + juce::String (i) + " reads \"" + names[i] + "\", the product names it \""
                              + product.getProgramName (i) + "\"");
    }

    // Parameters: the automatable ones are the product's, in its order.
    std::vector<const Vst3ControllerView::Parameter*> seen;
    for (const auto& param : view.parameters)
        if (param.automatable)
            seen.push_back (&param);
    // The qualified call reads the list of the JUCE base class, whatever the derived class
    // declares under that name.
    const auto& own = product.juce::AudioProcessor::getParameters();
    if ((int) seen.size() != own.size())
        problems.add ("hosts read " + juce::String ((int) seen.size()) + " automatable parameters, the product has " + juce::String (own.size()));
    for (int i = 0; i < std::min ((int) seen.size(), own.size()); ++i)
    {
        const auto& host = *seen[(size_t) i];
        auto* mine = own[i];
        const auto name = mine->getName (128);
        // VST3 counts the steps between values and uses 0 for a continuous parameter: a switch
        // with 2 values has step count 1, a choice of 5 has 4.
        const int steps = mine->getNumSteps() < juce::AudioProcessor::getDefaultNumParameterSteps() ? mine->getNumSteps() - 1 : 0;
        if (host.title != name)
            problems.add ("#" + juce::String (i) + " reads \"" + host.title + "\", the product names it \"" + name + "\"");
        if (host.units != mine->getLabel())
            problems.add (name + ": unit \"" + host.units + "\" vs \"" + mine->getLabel() + "\"");
        // The host side holds a double and the product a float, hence a tolerance instead of
        // equality.
        if (std::abs (host.defaultValue - (double) mine->getDefaultValue()) > 1e-6)
            problems.add (name + ": default " + juce::String (host.defaultValue) + " vs " + juce::String (mine->getDefaultValue()));
        if (host.stepCount != steps)
            problems.add (name + ": step count " + juce::String (host.stepCount) + " vs " + juce::String (steps));
        // texts[k] belongs to textPoints[k], so the product is asked at the same normalised
        // position.
        for (size_t k = 0; k < Vst3ControllerView::textPoints.size(); ++k)
        {
            const auto text = mine->getText ((float) Vst3ControllerView::textPoints[k], 128);
            if (host.texts[k] != text)
                problems.add (name + ": at " + juce::String (Vst3ControllerView::textPoints[k]) + " reads \"" + host.texts[k]
                              + "\" vs \"" + text + "\"");
        }
    }
    // The count covers all differences, while the joined text is cut at 600 characters.
    if (! problems.isEmpty())
        return juce::String (problems.size()) + " differences, first: " + problems.joinIntoString ("; ").substring (0, 600);
    std::printf ("  %d program%s and %d parameters as the product has them (%d more the wrapper adds for itself)\n", programs,
                 programs == 1 ? "" : "s", (int) seen.size(), (int) (view.parameters.size() - seen.size()));
    return {};
}

Outcome checkStateRestoredExactly()
{
    // One generator serves the four rounds, so "shuffled" and "shuffled again" get different
    // orders as well as different values.
    std::mt19937 rng (20270101);
    juce::StringArray problems;
    int checked = 0;
    // Several write orders are tried because a parameter's value could depend on what was written
    // before it. Each round starts with a new instance.
    for (const auto* orderName : { "in order", "reversed", "shuffled", "shuffled again" })
    {
        auto a = open();
        prepare (*a, 48000.0, 256);
        const auto params = automatable (*a);
        std::vector<int> order ((size_t) params.size());
        // Filled with 0, 1, 2 and so on, then rearranged. Only the writing follows this order;
        // values are read back in the order of params.
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = (int) i;
        if (juce::String (orderName) == "reversed")
            std::reverse (order.begin(), order.end());
        else if (juce::String (orderName).startsWith ("shuffled"))
            std::shuffle (order.begin(), order.end(), rng);

        writeRandom (*a, params, order, rng);
        const auto written = valuesOf (params);
        juce::MemoryBlock saved;
        a->getStateInformation (saved);
        // Overwrites the saved values with new random ones, so that a restore that did nothing
        // would show up as a difference.
        writeRandom (*a, params, order, rng);
        a->setStateInformation (saved.getData(), (int) saved.getSize());
        const auto restored = valuesOf (params);

        auto fresh = open();
        // The second instance gets the state without having been prepared or played, as when a
        // host loads a project.
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());
        const auto inFresh = valuesOf (automatable (*fresh));

        for (int i = 0; i < params.size(); ++i)
        {
            const auto at = juce::String (orderName) + ", " + params[i]->getName (64);
            const int steps = params[i]->getNumSteps();
            // What the state holds: the written value, on its step for a stepped parameter.
            const float expected = isStepped (params[i]) ? toStep (written[(size_t) i], steps) : written[(size_t) i];
            // The written value may have been read back between two steps, so it is compared in
            // its snapped form: with 2 steps, 0.6 is expected back as 1.
            if (std::abs (restored[(size_t) i] - expected) > 1e-6f)
                problems.add (at + ": saved " + juce::String (expected, 6) + ", restored " + juce::String (restored[(size_t) i], 6));
            if (std::abs (inFresh[(size_t) i] - expected) > 1e-6f)
                problems.add (at + ": saved " + juce::String (expected, 6) + ", a fresh instance restored "
                              + juce::String (inFresh[(size_t) i], 6));
            // Counts one per parameter and round, so the printed total is four times the number of
            // automatable parameters.
            ++checked;
        }
    }
    if (! problems.isEmpty())
        return juce::String (problems.size()) + " values not restored, first: " + problems.joinIntoString ("; ").substring (0, 600);
    std::printf ("  %d values restored exactly over 4 write orders\n", checked);
    return {};
}

Outcome checkProcessBeforePrepare()
{
    auto p = open();
    // Blocks go through the raw interface because JUCE's hosting would not pass them on before the
    // first prepare.
    RawProcessor raw (*p);
    if (! raw.valid())
        return "no IAudioProcessor";
    double peak = 0.0;
    if (auto why = raw.blocks ({ 256, 1, 1024, 4096 }, peak); why.isNotEmpty())
        return why;
    // Must be exactly zero. The output buffers start cleared, so writing silence and writing
    // nothing both pass.
    if (peak != 0.0)
        return "output peak " + juce::String (peak, 6) + " before the first prepare";
    // And the instance still prepares and plays afterwards.
    prepare (*p, 48000.0, 512);
    const auto bad = play (*p, 4800, 2, [] (int) { return 512; });
    if (auto why = bad.verdict(); why.isNotEmpty())
        return "after preparing: " + why;
    // Noise or not, an instance that was sent blocks too early must still give sound once it is
    // prepared.
    if (bad.peak == 0.0)
        return "silent after preparing";
    return {};
}

Outcome checkProcessAfterRelease()
{
    auto p = open();
    prepare (*p, 48000.0, 512);
    // Playing first gives the instance a past, so the blocks after the release meet a processor
    // that has already run.
    play (*p, 4800, 2, [] (int) { return 512; });
    p->releaseResources();
    RawProcessor raw (*p);
    if (! raw.valid())
        return "no IAudioProcessor";
    double peak = 0.0;
    if (auto why = raw.blocks ({ 512, 1, 64, 2048 }, peak); why.isNotEmpty())
        return why;
    // Unlike before the first prepare, sound is allowed here. The output has to be finite and stay
    // under a wide ceiling, 128 times the 0.5 limit of the input noise.
    if (peak > 64.0)
        return "output peak " + juce::String (peak, 3) + " after release";
    // Another rate and block size than the first time, so that the second prepare has to take on
    // new settings.
    prepare (*p, 44100.0, 256);
    const auto bad = play (*p, 4410, 2, [] (int) { return 256; });
    if (auto why = bad.verdict(); why.isNotEmpty())
        return "prepared again: " + why;
    return {};
}

Outcome checkProcessAfterSmallerPrepare()
{
    auto p = open();
    prepare (*p, 48000.0, 1024);
    play (*p, 9600, 2, [] (int) { return 1024; });
    // The second prepare lowers the block size from 1024 to 64, so buffers sized by the latest
    // call are smaller than the blocks that follow.
    prepare (*p, 48000.0, 64);
    RawProcessor raw (*p);
    if (! raw.valid())
        return "no IAudioProcessor";
    double peak = 0.0;
    // 65 is one sample over the prepared size, 1000 is not a multiple of it, and 4096 is larger
    // than both prepares. The closing 64 shows that a normal block still works after them.
    if (auto why = raw.blocks ({ 64, 1024, 1000, 65, 1, 4096, 64 }, peak); why.isNotEmpty())
        return why;
    // peak is the largest over the whole series, so a single sounding block is enough to pass this
    // test.
    if (peak == 0.0)
        return "silent output";
    if (peak > 64.0)
        return "output peak " + juce::String (peak, 3);
    return {};
}

} // namespace hostcheck
