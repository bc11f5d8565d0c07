/*
 * Runs one engine inside a JUCE processor and crossfades its output with a delayed copy of the
 * input when bypassed. prepareToPlay sizes every buffer and sets prepared last; until then
 * processBlock gives silence and the timer does nothing. A block passes through MIDI, side-chain
 * lookup, parameter copy and host position, then goes in pieces through runPiece, which stores the
 * dry signal, runs the engine in place and blends. The audio side works on the shared paramValues,
 * while other callers take their own copy. Levels and host position reach the editor through
 * atomics, and latency changes reach the host from the timer.
 */
#include "OvShellProcessor.h"

#include "OvShellEditor.h"
#include "dsp/OvAtomicMax.h"

#include <cmath>

namespace ov
{

namespace
{
// NaN and infinity become silence. Used on the way into the dry ring and on the engine's output,
// so neither side of the bypass blend can carry them.
inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

// How long the dry copy takes to move to a new latency: as long as the rack's crossover of a
// module joining or leaving the chain, so that both stay lined up.
constexpr double dryRealignSeconds = 0.01;
} // namespace

// The order matters: the side chain is added after the main input, and findSidechain and
// isBusesLayoutSupported both look for it at input index 1. It starts disabled, so the host has to
// switch it on.
juce::AudioProcessor::BusesProperties ShellProcessor::busesFor (const ProductDescriptor& d)
{
    BusesProperties buses;
    if (d.isMidiEffect)
        return buses;
    if (d.isSynth)
        return buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    buses = buses.withInput ("Input", juce::AudioChannelSet::stereo(), true)
                .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    if (d.hasSidechain)
        buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
    return buses;
}

ProductDescriptor ShellProcessor::describe (void (*build) (ProductDescriptor&))
{
    ProductDescriptor d;
    build (d);
    return d;
}

ShellProcessor::ShellProcessor() : ShellProcessor (&buildProductDescriptor)
{
}

// The base class needs the buses before the descriptor member exists, so build runs twice and must
// fill in the same description both times. The descriptor is declared before parameters because
// the layout is made from it.
ShellProcessor::ShellProcessor (void (*build) (ProductDescriptor&))
    : juce::AudioProcessor (busesFor (describe (build))),
      descriptor (describe (build)),
      parameters (*this, nullptr, "OVPLUGIN", makeParameterLayout (descriptor))
{
    // rawValues, defaults and paramValues share the descriptor's order, so one index fits all
    // three. A null raw pointer is allowed; the default then stands in for it.
    for (const auto& spec : descriptor.params)
    {
        rawValues.push_back (parameters.getRawParameterValue (spec.id));
        defaults.push_back (spec.def);
    }
    // Sized once here, so copyParams does not allocate on the audio thread.
    paramValues.assign (descriptor.params.size(), 0.0f);

    // Null when the id is unknown or the parameter is not a bool, and the host is then offered no
    // bypass parameter. The index is looked up separately because the audio code reads the value
    // from paramValues.
    bypassParam = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter (descriptor.bypassParamId));
    for (size_t i = 0; i < descriptor.params.size(); ++i)
        if (descriptor.params[i].id == descriptor.bypassParamId)
        {
            bypassParamIndex = (int32_t) i;
            break;
        }

    if (descriptor.createEngine)
        engine = descriptor.createEngine();
    jassert (engine != nullptr);

    startTimer (50);
}

ShellProcessor::~ShellProcessor()
{
    // Stopped before the members go, since the callback uses the engine and the parameters.
    stopTimer();
}

// Refreshes the shared paramValues for prepare and the audio thread. A value that is not finite is
// replaced by its default, so the engine does not receive NaN as a parameter.
void ShellProcessor::copyParams()
{
    for (size_t i = 0; i < rawValues.size(); ++i)
    {
        const auto v = rawValues[i] != nullptr ? rawValues[i]->load (std::memory_order_relaxed) : defaults[i];
        paramValues[i] = std::isfinite (v) ? v : defaults[i];
    }
}

// Fills a new vector and leaves paramValues alone, because the audio thread may be writing that
// one at the same moment. It allocates, so it does not belong in processBlock.
std::vector<float> ShellProcessor::currentParamValues() const
{
    std::vector<float> values (rawValues.size());
    for (size_t i = 0; i < rawValues.size(); ++i)
    {
        const auto v = rawValues[i] != nullptr ? rawValues[i]->load (std::memory_order_relaxed) : defaults[i];
        values[i] = std::isfinite (v) ? v : defaults[i];
    }
    return values;
}

void ShellProcessor::reportLatency (int samples)
{
    // The timer calls this every 50 ms, so without the comparison the host would be notified each
    // time.
    if (samples != getLatencySamples())
    {
        setLatencySamples (samples);
        updateHostDisplay (ChangeDetails().withLatencyChanged (true));
    }
}

void ShellProcessor::prepareToPlay (double sampleRate, int maximumBlock)
{
    // A host may announce a block of 0; at least 1 keeps the buffers and the dry ring from being
    // empty.
    const int block = juce::jmax (1, maximumBlock);
    copyParams();

    const int channels = descriptor.isMidiEffect ? 0 : getTotalNumOutputChannels();
    engine->prepare (sampleRate, block, channels);
    reportLatency (engine->update (paramValues.data()));

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != block)
        dryBuffer.setSize (2, block);
    if (sidechainBuffer.getNumChannels() != 2 || sidechainBuffer.getNumSamples() != block)
        sidechainBuffer.setSize (2, block);

    bypassFade = (bypassParamIndex >= 0 && paramValues[(size_t) bypassParamIndex] > 0.5f) ? 1.0f : 0.0f;
    // A full fade takes 20 ms: at 48 kHz the step is 1/960, taken once per sample for both
    // channels together.
    fadeStep = 1.0f / (float) (sampleRate * 0.02);

    const int latencyNow = juce::jmax (0, engine->latency());
    // The ring needs the longest delay plus one block, because a whole piece is written before any
    // of it is read. With 100 and 64 it holds 164: after writing 0 to 63, the first read 100
    // samples back lands on 64, the oldest sample still kept.
    dryDelayMax = juce::jmax (latencyNow, engine->maxLatency());
    if (dryDelay.getNumChannels() != 2 || dryDelay.getNumSamples() != dryDelayMax + block)
        dryDelay.setSize (2, dryDelayMax + block);
    dryDelay.clear();

    dryDelayPos = 0;
    dryTap.jump (latencyNow);
    dryTap.step = 1.0f / (float) (sampleRate * dryRealignSeconds);
    // Set last, because processBlock and timerCallback take it as the sign that everything above
    // is ready.
    prepared = true;
}

// Leaves dryDelayPos where it is; readDry moves it by the same n afterwards. Each call therefore
// needs its readDry, or the next piece would overwrite this one.
void ShellProcessor::writeDry (const juce::AudioBuffer<float>& buffer, int channels, int offset, int n)
{
    // In at most two straight runs: up to the ring's end, then from its start.
    const int size = dryDelay.getNumSamples();
    // With size 164, position 150 and n 64, 14 samples go to the end and 50 to the start.
    const int first = juce::jmin (n, size - dryDelayPos);
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = buffer.getReadPointer (ch, offset);
        float* ring = dryDelay.getWritePointer (ch);
        for (int i = 0; i < first; ++i)
            ring[dryDelayPos + i] = finiteOrZero (in[i]);
        for (int i = first; i < n; ++i)
            ring[i - first] = finiteOrZero (in[i]);
    }
}

void ShellProcessor::readDry (int channels, int n, bool dryHeard)
{
    // The dry copy lines up with the latency the engine reports after this block: a change (a
    // module joining or leaving the chain) moves the tap at this block boundary behind a short
    // crossfade while the dry copy is heard, and at once while it is not.
    const int latencyNow = juce::jlimit (0, (int) dryDelayMax, engine->latency());
    if (dryHeard)
        dryTap.retarget (latencyNow);
    else
        dryTap.jump (latencyNow);

    const int size = dryDelay.getNumSamples();
    // writeDry has still filled the ring, so when bypass is switched on the delayed signal is
    // there from the first sample.
    if (! dryHeard)
    {
        // Nobody hears the dry copy: the ring only moves on.
        dryDelayPos = (dryDelayPos + n) % size;
        return;
    }
    const float* ring[2] = { dryDelay.getReadPointer (0), dryDelay.getReadPointer (1) };
    float* dry[2] = { dryBuffer.getWritePointer (0), dryBuffer.getWritePointer (1) };
    int w = dryDelayPos;
    for (int i = 0; i < n; ++i)
    {
        // Advanced once per sample and shared by the channels, so left and right cross to the new
        // delay together.
        const float weight = dryTap.advance();
        for (int ch = 0; ch < channels; ++ch)
            dry[ch][i] = dryTap.read (ring[ch], size, w, weight);
        if (++w >= size)
            w = 0;
    }
    dryDelayPos = w;
}

// Takes over only values that pass their checks; the rest keep the defaults of HostInfo. The
// result goes to the engine and a copy to the atomics the editor reads. JUCE gives a valid play
// head position only during processBlock.
HostInfo ShellProcessor::readHostInfo()
{
    HostInfo info;
    if (auto* head = getPlayHead())
    {
        if (const auto pos = head->getPosition())
        {
            if (const auto bpm = pos->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 1.0)
            {
                info.bpm = *bpm;
                info.hasBpm = true;
            }
            info.playing = pos->getIsPlaying();
            if (const auto ppq = pos->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
            {
                info.ppq = *ppq;
                info.hasPosition = true;
            }
            if (const auto sig = pos->getTimeSignature())
            {
                const auto den = sig->denominator;
                const bool denOk = den == 1 || den == 2 || den == 4 || den == 8 || den == 16 || den == 32;
                // Numerator and denominator are accepted as a pair: 7/8 passes, while 4/3 leaves
                // both defaults in place.
                if (sig->numerator >= 1 && sig->numerator <= 64 && denOk)
                {
                    info.timeSigNumerator = sig->numerator;
                    info.timeSigDenominator = den;
                }
            }
        }
    }
    hostBpm.store ((float) info.bpm, std::memory_order_relaxed);
    hostPlaying.store (info.playing, std::memory_order_relaxed);
    hostPpq.store (info.ppq, std::memory_order_relaxed);
    hostHasPosition.store (info.hasPosition, std::memory_order_relaxed);
    return info;
}

bool ShellProcessor::serveMidi (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int totalSamples)
{
    if (descriptor.isMidiEffect)
    {
        buffer.clear();
        copyParams();
        const auto host = readHostInfo();
        engine->processMidi (midi, totalSamples, paramValues.data(), &host);
        // There is no audio to meter, so a note-on left in the buffer after the engine's turn
        // lights the peak meter fully. Status 0x90 to 0x9F covers all 16 channels, and velocity 0
        // is skipped because MIDI treats it as a note-off.
        for (const auto meta : midi)
        {
            const auto* raw = meta.data;
            if (meta.numBytes >= 3 && raw[0] >= 0x90 && raw[0] <= 0x9F && raw[2] != 0)
            {
                peakLevel.store (1.0f);
                break;
            }
        }
        return true;
    }

    if (descriptor.acceptsMidi)
    {
        copyParams();
        const auto host = readHostInfo();
        engine->processMidi (midi, totalSamples, paramValues.data(), &host);
    }
    if (descriptor.isSynth)
    {
        // A synth has no input, so the engine starts from silence. The dry copy is taken from this
        // buffer later, which makes a bypassed synth silent.
        buffer.clear();
        copyParams();
        const auto host = readHostInfo();
        engine->processMidi (midi, totalSamples, paramValues.data(), &host);
    }
    return false;
}

void ShellProcessor::findSidechain (const juce::AudioBuffer<float>& buffer, int first, const float* (&source)[2])
{
    // Side-chain bus channels follow the main input's channels.
    source[0] = source[1] = nullptr;
    if (! descriptor.hasSidechain)
        return;
    auto* side = getBus (true, 1);
    if (side == nullptr || ! side->isEnabled() || side->getNumberOfChannels() <= 0 || first >= buffer.getNumChannels())
        return;
    const int count = side->getNumberOfChannels();
    source[0] = buffer.getReadPointer (first);
    // With one side-chain channel both pointers are the same, so runPiece can test the left one
    // and still read the right.
    source[1] = (count > 1 && first + 1 < buffer.getNumChannels()) ? buffer.getReadPointer (first + 1) : source[0];
}

void ShellProcessor::spreadInput (juce::AudioBuffer<float>& buffer, int inChannels, int channels, int totalSamples)
{
    if (inChannels == 1 && channels == 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, totalSamples);

    // Starts past the input channels as well, because the host's buffer shares channels between
    // inputs and outputs and side-chain audio there is still to be read. With 4 inputs and 2
    // outputs nothing is cleared.
    for (int ch = juce::jmax (channels, getTotalNumInputChannels()); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < buffer.getNumChannels())
            buffer.clear (ch, 0, totalSamples);
}

void ShellProcessor::runPiece (juce::AudioBuffer<float>& buffer, int W, int offset, int n, const float* const* sideSource,
                               const HostInfo& host, float target, Levels& levels)
{
    // Has to come before the engine, which overwrites the buffer in place through the view below.
    writeDry (buffer, W, offset, n);

    float* channels[2] = { buffer.getWritePointer (0, offset), W > 1 ? buffer.getWritePointer (1, offset) : nullptr };
    juce::AudioBuffer<float> view (channels, W, n);

    const float* sideL = sideSource[0] != nullptr ? sideSource[0] + offset : nullptr;
    const float* sideR = sideSource[1] != nullptr ? sideSource[1] + offset : nullptr;
    if (sideL != nullptr)
    {
        sidechainBuffer.copyFrom (0, 0, sideL, n);
        sidechainBuffer.copyFrom (1, 0, sideR, n);
        sideL = sidechainBuffer.getReadPointer (0);
        sideR = sidechainBuffer.getReadPointer (1);
    }
    // Called for every piece, with nulls too, so the engine is not left holding pointers from an
    // earlier piece.
    engine->setSidechain (sideL, sideR);
    engine->process (view, paramValues.data(), &host);
    // Also true while fading back from bypass, when target is already 0. Decided before blendDry
    // moves the fade, and readDry must come after process to see the latency the engine reports
    // now.
    const bool dryHeard = bypassFade > 0.0f || target > 0.0f;
    readDry (W, n, dryHeard);

    if (dryHeard)
        blendDry (channels, W, n, target, levels);
    else
        cleanWet (channels, W, n, levels);
}

// Gives what blendDry would at fade 0, but without touching dryBuffer, which readDry has not
// filled in this case.
void ShellProcessor::cleanWet (float* const* channels, int W, int n, Levels& levels)
{
    // Not bypassed and no fade under way: what leaves is the engine's output, cleaned.
    for (int ch = 0; ch < W; ++ch)
    {
        float* x = channels[ch];
        float peak = 0.0f;
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float out = finiteOrZero (x[i]);
            x[i] = out;
            peak = juce::jmax (peak, std::abs (out));
            sum += (double) out * (double) out;
        }
        levels.peak = juce::jmax (levels.peak, peak);
        levels.sumSquares += sum;
    }
}

// bypassFade lives on between pieces and blocks, so a fade may span several of them, and a toggle
// halfway turns back from where it stands. At 0.25, dry 0.8 and wet 0.4 give 0.2 + 0.3 = 0.5.
void ShellProcessor::blendDry (float* const* channels, int W, int n, float target, Levels& levels)
{
    for (int i = 0; i < n; ++i)
    {
        // Toward the target and then stay: a fade that has arrived does not step back.
        if (bypassFade < target)
            bypassFade = juce::jmin (1.0f, bypassFade + fadeStep);
        else if (bypassFade > target)
            bypassFade = juce::jmax (0.0f, bypassFade - fadeStep);

        for (int ch = 0; ch < W; ++ch)
        {
            const float wet = finiteOrZero (channels[ch][i]);
            const float dry = dryBuffer.getSample (ch, i);
            const float out = dry * bypassFade + (1.0f - bypassFade) * wet;
            channels[ch][i] = out;
            levels.peak = juce::jmax (levels.peak, std::abs (out));
            levels.sumSquares += (double) out * (double) out;
        }
    }
}

void ShellProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Before the first prepare nothing is sized yet: silence out, and nothing else is touched.
    if (! prepared.load())
    {
        buffer.clear();
        return;
    }

    const int totalSamples = buffer.getNumSamples();
    if (serveMidi (buffer, midi, totalSamples))
        return;

    auto* mainOut = getBus (false, 0);
    auto* mainIn = getBus (true, 0);
    const int outChannels = mainOut != nullptr ? mainOut->getNumberOfChannels() : 0;
    const int W = juce::jmin (buffer.getNumChannels(), outChannels, 2);
    const int I = mainIn != nullptr ? mainIn->getNumberOfChannels() : 0;
    // Also keeps the division for the RMS level below from dividing by zero.
    if (totalSamples == 0 || W == 0)
        return;

    const float* sideSource[2];
    findSidechain (buffer, I, sideSource);
    spreadInput (buffer, I, W, totalSamples);

    copyParams();
    auto host = readHostInfo();

    // When the engine handles bypass itself the target stays 0, so its output is not replaced by
    // the dry copy.
    const bool bypassOn = bypassParamIndex >= 0 && paramValues[(size_t) bypassParamIndex] > 0.5f
                          && ! descriptor.engineHandlesBypass;
    const float target = bypassOn ? 1.0f : 0.0f;

    // A host that breaks its block-size promise is served in pieces of the prepared size, so
    // nothing here grows on the audio thread and the engine never sees an oversized block.
    Levels levels;
    // dryBuffer has the block length from prepare, as has sidechainBuffer, so a piece fits both
    // and the ring. The parameters are read once per block; the fade goes on from piece to piece.
    inPieces (totalSamples, dryBuffer.getNumSamples(), [&] (int offset, int n) {
        runPiece (buffer, W, offset, n, sideSource, host, target, levels);
        // Moves the position on, so the next piece does not start at the block's first beat again.
        host.moveOn (n, getSampleRate());
    });

    // The peak is only raised, so a short one is not lost when several blocks pass between two
    // editor reads. The RMS level is replaced by each block's own: two channels steady at 0.5 give
    // 0.5.
    raiseAtomicMax (peakLevel, levels.peak);
    rmsLevel.store ((float) std::sqrt (levels.sumSquares / ((double) totalSamples * W)), std::memory_order_relaxed);
}

double ShellProcessor::getTailLengthSeconds() const
{
    // Uses its own copy, since the host may ask while a block is being processed.
    auto values = currentParamValues();
    return engine->tailSeconds (values.data());
}

bool ShellProcessor::acceptsMidi() const
{
    return descriptor.isMidiEffect || descriptor.isSynth || descriptor.acceptsMidi;
}

juce::AudioProcessorEditor* ShellProcessor::createEditor()
{
    // The host takes ownership of the editor and deletes it.
    return new ShellEditor (*this);
}

bool ShellProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    const auto in = layouts.getMainInputChannelSet();

    if (descriptor.isMidiEffect)
        return in.isDisabled() && out.isDisabled();

    const bool outOk = out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
    if (descriptor.isSynth)
        return outOk && in.isDisabled();

    if (! outOk)
        return false;
    // Allows mono to mono, stereo to stereo and mono to stereo, which spreadInput widens. Stereo
    // to mono is refused, as is an effect without input.
    if (! (in == out || (in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo())))
        return false;
    if (layouts.inputBuses.size() > 1)
    {
        const auto side = layouts.getChannelSet (true, 1);
        if (! (side.isDisabled() || side == juce::AudioChannelSet::mono() || side == juce::AudioChannelSet::stereo()))
            return false;
    }
    return true;
}

// Gives the engine its turn outside the audio thread, then passes on any latency change. readDry
// follows such a change within the block, while the host hears of it here, up to about 50 ms
// later.
void ShellProcessor::timerCallback()
{
    if (! prepared)
        return;
    auto values = currentParamValues();
    engine->idle (values.data());
    reportLatency (engine->latency());
}

void ShellProcessor::setUiText (const juce::String& text)
{
    // Shares its lock with getUiText, so a reader on another thread does not copy the string while
    // it is being replaced.
    const juce::ScopedLock lock (uiLock);
    uiText = text.substring (0, maxUiTextLength);
}

juce::String ShellProcessor::getUiText() const
{
    const juce::ScopedLock lock (uiLock);
    return uiText;
}

} // namespace ov
