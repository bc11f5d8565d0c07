/*
 * Holds the one processor that a fuzz program reuses for all its inputs, with helpers that turn
 * bytes into text, play noise and stop on a broken rule. shell() builds the processor on first
 * use, and rack() reaches its engine through it. Failures end in abort(), so no caller has to
 * handle an error.
 */
#include "FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fuzz
{

ov::ShellProcessor& shell()
{
    // Both live until the process ends: libFuzzer never returns from its loop normally.
    static juce::ScopedJuceInitialiser_GUI* runtime = new juce::ScopedJuceInitialiser_GUI();
    // Comes after runtime on purpose: statics in a function are initialised in order, so JUCE is
    // up before the processor is made.
    static ov::ShellProcessor* p = [] {
        auto* made = new ov::ShellProcessor();
        made->setPlayConfigDetails (2, 2, 48000.0, 256);
        made->prepareToPlay (48000.0, 256);
        return made;
    }();
    (void) runtime;
    return *p;
}

brm::Engine& rack()
{
    auto* e = dynamic_cast<brm::Engine*> (&shell().getEngine());
    if (e == nullptr)
        fail ("the product's engine is not the rack");
    return *e;
}

juce::MemoryBlock stateOf (ov::ShellProcessor& p)
{
    juce::MemoryBlock out;
    p.getStateInformation (out);
    return out;
}

bool textOf (const uint8_t* data, size_t size, juce::String& text)
{
    const auto* chars = reinterpret_cast<const char*> (data);
    int n = 0;
    // The cap of 1 << 24 bytes keeps n well inside an int.
    while ((size_t) n < size && n < (1 << 24) && chars[n] != 0)
        ++n;
    if (! juce::CharPointer_UTF8::isValidString (chars, n))
        return false;
    text = juce::String::fromUTF8 (chars, n);
    return true;
}

void playNoise (ov::ShellProcessor& p)
{
    static juce::AudioBuffer<float> buffer (2, 256);
    // The generator is static, so the noise runs on from one call to the next instead of
    // repeating.
    static juce::Random rng (1);
    juce::MidiBuffer midi;
    for (int block = 0; block < 2; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, rng.nextFloat() - 0.5f);
        p.processBlock (buffer, midi);
        // Checked after each block, because the next one overwrites the buffer with fresh noise.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    fail ("the output holds a non-finite sample");
    }
}

void fail (const char* rule, const juce::String& before, const juce::String& after)
{
    std::fprintf (stderr, "\nbroken: %s\n", rule);
    // Each text is cut to 2000 characters to keep the report readable.
    if (before.isNotEmpty() || after.isNotEmpty())
        std::fprintf (stderr, "before: %s\nafter:  %s\n", before.substring (0, 2000).toRawUTF8(), after.substring (0, 2000).toRawUTF8());
    std::abort();
}

} // namespace fuzz
