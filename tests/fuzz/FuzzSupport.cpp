#include "FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <map>

namespace fuzz
{

namespace
{
juce::ScopedJuceInitialiser_GUI& runtime()
{
    // Lives until the process ends: libFuzzer never returns from its loop normally.
    static auto* made = new juce::ScopedJuceInitialiser_GUI();
    return *made;
}

FUZZ_UNTRACED bool firstTimeHash (juce::uint64 hash)
{
    // A fixed open-addressed table, so that remembering allocates nothing (libFuzzer takes an
    // input that allocates more than it frees for a leak, and runs it again to look). When it is
    // half full it starts again empty.
    constexpr size_t size = 1u << 21;
    static auto* table = new juce::uint64[size]();
    static size_t used = 0;
    if (used > size / 2)
    {
        std::fill (table, table + size, 0);
        used = 0;
    }
    hash |= 1; // 0 marks an empty slot
    for (size_t i = (size_t) (hash >> 11) & (size - 1);; i = (i + 1) & (size - 1))
    {
        if (table[i] == hash)
            return false;
        if (table[i] == 0)
        {
            table[i] = hash;
            ++used;
            return true;
        }
    }
}
} // namespace

ov::ShellProcessor& model()
{
    runtime();
    static auto* p = new ov::ShellProcessor();
    return *p;
}

ov::ShellProcessor& player()
{
    runtime();
    static ov::ShellProcessor* p = [] {
        auto* made = new ov::ShellProcessor();
        made->setPlayConfigDetails (2, 2, 48000.0, 256);
        made->prepareToPlay (48000.0, 256);
        return made;
    }();
    return *p;
}

ov::ShellProcessor& soloPlayer (const juce::String& id)
{
    static auto* made = new std::map<juce::String, ov::ShellProcessor*>();
    auto& p = (*made)[id];
    if (p == nullptr)
    {
        p = new ov::ShellProcessor();
        p->setPlayConfigDetails (2, 2, 48000.0, 256);
        p->prepareToPlay (48000.0, 256);
        auto& rack = rackOf (*p);
        rack.setOrder ({ id });
        // A module joining the chain runs unheard for its own delay and a short settling time,
        // then crosses in: played well past that, so that from here on it is heard.
        const int blocks = (rack.totalLatency() + 48000 / 10) / 256 + 2;
        for (int k = 0; k < blocks; k += 2)
            playNoise (*p);
    }
    return *p;
}

brm::Engine& rackOf (ov::ShellProcessor& p)
{
    auto* e = dynamic_cast<brm::Engine*> (&p.getEngine());
    if (e == nullptr)
        fail ("the product's engine is not the rack");
    return *e;
}

brm::Engine& rack() { return rackOf (model()); }

void tidyNames()
{
    static int inputs = 0;
    if (++inputs % 256 == 0)
        juce::StringPool::getGlobalPool().garbageCollect();
}

juce::MemoryBlock stateOf (ov::ShellProcessor& p)
{
    juce::MemoryBlock out;
    p.getStateInformation (out);
    return out;
}

FUZZ_UNTRACED bool textOf (const uint8_t* data, size_t size, juce::String& text)
{
    const auto* chars = reinterpret_cast<const char*> (data);
    int n = 0;
    bool ascii = true;
    for (; (size_t) n < size && n < (1 << 24) && chars[n] != 0; ++n)
        ascii &= (unsigned char) chars[n] < 0x80;
    // Plain ASCII is valid UTF-8 as it stands; other text goes through JUCE's own check.
    if (! ascii && ! juce::CharPointer_UTF8::isValidString (chars, n))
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


namespace
{
/** FNV-1a over bytes, going on from h. */
FUZZ_UNTRACED juce::uint64 hashBytes (const void* data, size_t size, juce::uint64 h = 1469598103934665603ull)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}
} // namespace

bool firstTime (const juce::String& text) { return firstTimeHash (hashBytes (text.toRawUTF8(), text.getNumBytesAsUTF8())); }

FUZZ_UNTRACED bool sameText (const juce::String& a, const juce::String& b)
{
    const char* x = a.toRawUTF8();
    const char* y = b.toRawUTF8();
    const size_t n = std::strlen (x);
    return n == std::strlen (y) && std::memcmp (x, y, n) == 0;
}

bool firstTime (const juce::MemoryBlock& block) { return firstTimeHash (hashBytes (block.getData(), block.getSize())); }

namespace
{
juce::uint64 hashText (const juce::String& text, juce::uint64 h)
{
    // The length goes in too, so that texts that follow one another cannot run together.
    const auto bytes = text.getNumBytesAsUTF8();
    h = hashBytes (&bytes, sizeof (bytes), h);
    return hashBytes (text.toRawUTF8(), bytes, h);
}

juce::uint64 hashTexts (const juce::StringArray& texts, juce::uint64 h)
{
    const auto count = texts.size();
    h = hashBytes (&count, sizeof (count), h);
    for (const auto& text : texts)
        h = hashText (text, h);
    return h;
}

juce::uint64 hashMark (const RackMark& mark, juce::uint64 h) { return hashTexts (mark.texts, hashTexts (mark.order, h)); }

/** An element as the saved XML writes it: its type, each property's name and text (binary data
    as its base64 text), then its children. */
juce::uint64 hashTree (const juce::ValueTree& tree, juce::uint64 h)
{
    h = hashText (tree.getType().toString(), h);
    const auto count = tree.getNumProperties();
    h = hashBytes (&count, sizeof (count), h);
    for (int i = 0; i < count; ++i)
    {
        const auto name = tree.getPropertyName (i);
        h = hashText (name.toString(), h);
        const auto& value = tree.getProperty (name);
        if (auto* binary = value.getBinaryData())
            h = hashText ("base64:" + binary->toBase64Encoding(), h ^ 1);
        else
            h = hashText (value.toString(), h);
    }
    const auto children = tree.getNumChildren();
    h = hashBytes (&children, sizeof (children), h);
    for (const auto& child : tree)
        h = hashTree (child, h);
    return h;
}
} // namespace

bool firstTime (const RackMark& mark) { return firstTimeHash (hashMark (mark, 1469598103934665603ull) ^ 0x2545f4914f6cdd1dull); }

bool firstTime (const Fingerprint& f)
{
    auto h = hashBytes (f.values.data(), f.values.size() * sizeof (float));
    h = hashText (f.ui, h);
    h = hashBytes (&f.winScale, sizeof (double), h);
    return firstTimeHash (hashMark (f.rack, h) ^ 0x9e3779b97f4a7c15ull);
}

bool firstSound (const Fingerprint& f)
{
    const auto h = hashBytes (f.values.data(), f.values.size() * sizeof (float));
    return firstTimeHash (hashMark (f.rack, h) ^ 0x5851f42d4c957f2dull);
}

bool firstDigest (juce::uint64 digest) { return firstTimeHash (digest * 0x9e3779b97f4a7c15ull); }

namespace
{
/** Each parameter's value as the parameter tree takes it in (what copyState writes there). */
const std::vector<std::atomic<float>*>& treeValuesOf (ov::ShellProcessor& p)
{
    static std::map<ov::ShellProcessor*, std::vector<std::atomic<float>*>> made;
    auto& values = made[&p];
    if (values.empty())
        for (auto* param : p.juce::AudioProcessor::getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                values.push_back (p.getParameters().getRawParameterValue (ranged->paramID));
    return values;
}
} // namespace

juce::uint64 stateDigest (ov::ShellProcessor& p)
{
    // The block is written from a copy of the parameter tree with every value still waiting
    // written to it, the view text, the window scale and the engine's text set on it. The tree is
    // read here as it stands, without copying it: each parameter's value goes in beside it (a
    // value waiting to be written is where the two differ, and what writing it gives follows from
    // both), the three properties the block sets stand where setting them puts them (in place,
    // or after the others), and the rack's mark stands for the engine's text.
    static const juce::Identifier ui ("ui"), winScale ("winScale"), eng ("eng");
    const auto& tree = p.getParameters().state;
    const auto scale = p.winScale.load();
    const juce::var scaleText (scale);
    const auto uiText = p.getUiText();
    auto h = hashText (tree.getType().toString(), 1469598103934665603ull);
    const auto count = tree.getNumProperties();
    const int added = (tree.hasProperty (ui) ? 0 : 1) + (scale > 0.0 && ! tree.hasProperty (winScale) ? 1 : 0) + (tree.hasProperty (eng) ? 0 : 1);
    const auto total = count + added;
    h = hashBytes (&total, sizeof (total), h);
    const auto property = [&h] (const juce::Identifier& name, const juce::var& value) {
        h = hashText (name.toString(), h);
        if (auto* binary = value.getBinaryData())
            h = hashText ("base64:" + binary->toBase64Encoding(), h ^ 1);
        else
            h = hashText (value.toString(), h);
    };
    for (int i = 0; i < count; ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (name == ui)
            property (name, uiText);
        else if (name == winScale && scale > 0.0)
            property (name, scaleText);
        else if (name == eng)
            property (name, juce::String());
        else
            property (name, tree.getProperty (name));
    }
    if (! tree.hasProperty (ui))
        property (ui, uiText);
    if (scale > 0.0 && ! tree.hasProperty (winScale))
        property (winScale, scaleText);
    if (! tree.hasProperty (eng))
        property (eng, juce::String());
    const auto children = tree.getNumChildren();
    h = hashBytes (&children, sizeof (children), h);
    for (const auto& child : tree)
        h = hashTree (child, h);
    for (const auto* value : treeValuesOf (p))
    {
        const float v = value->load();
        h = hashBytes (&v, sizeof (v), h);
    }
    return hashMark (rackMarkOf (rackOf (p)), h);
}

void setValues (ov::ShellProcessor& p, const std::vector<float>& values, bool every)
{
    const auto& params = p.juce::AudioProcessor::getParameters();
    for (int i = 0; i < params.size() && (size_t) i < values.size(); ++i)
    {
        const float now = params[i]->getValue();
        if (every || std::memcmp (&now, &values[(size_t) i], sizeof (float)) != 0)
            params[i]->setValueNotifyingHost (values[(size_t) i]);
    }
    p.getParameters().copyState(); // writes the values to the tree
}

void playSound (const Fingerprint& f, const juce::String& extra)
{
    static RackMark last;
    static bool first = true;
    auto& p = player();
    setValues (p, f.values, false);
    if (first || f.rack != last)
    {
        rackOf (p).loadExtra (extra);
        last = f.rack;
        first = false;
    }
    playNoise (p);
}

RackMark rackMarkOf (brm::Engine& rack)
{
    RackMark mark;
    mark.order = rack.orderIds();
    const auto rows = (int) rack.modules().size();
    for (int i = 0; i < rows; ++i)
    {
        auto* e = rack.moduleEngine (i);
        mark.texts.add (e != nullptr ? e->saveExtra() : juce::String());
    }
    return mark;
}

bool Fingerprint::sameBesidesRack (const Fingerprint& other) const
{
    // Compared as bits, so that a value that became NaN still counts as a change.
    return values.size() == other.values.size()
           && std::memcmp (values.data(), other.values.data(), values.size() * sizeof (float)) == 0
           && ui == other.ui && std::memcmp (&winScale, &other.winScale, sizeof (double)) == 0
           && restores == other.restores;
}

namespace
{
/** A parameter's normalised value, worked out again only when the value it holds has changed
    (a float parameter's normalised value is a function of the value it holds, and working it
    out is most of what a fingerprint costs). */
struct ValueReader
{
    explicit ValueReader (ov::ShellProcessor& p)
    {
        for (auto* param : p.juce::AudioProcessor::getParameters())
            rows.push_back ({ param, dynamic_cast<juce::AudioParameterFloat*> (param) });
    }

    FUZZ_UNTRACED void read (std::vector<float>& out)
    {
        out.resize (rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            auto& row = rows[i];
            if (row.number == nullptr)
            {
                out[i] = row.param->getValue();
                continue;
            }
            const float held = row.number->get();
            if (! row.known || std::memcmp (&held, &row.held, sizeof (float)) != 0)
            {
                row.normalised = row.param->getValue();
                row.held = held;
                row.known = true;
            }
            out[i] = row.normalised;
        }
    }

    struct Row
    {
        juce::AudioProcessorParameter* param;
        juce::AudioParameterFloat* number;
        float held = 0.0f, normalised = 0.0f;
        bool known = false;
    };
    std::vector<Row> rows;
};
} // namespace

namespace
{
Fingerprint fingerprintWithoutRack (ov::ShellProcessor& p)
{
    static std::map<ov::ShellProcessor*, std::unique_ptr<ValueReader>> readers;
    auto& reader = readers[&p];
    if (reader == nullptr)
        reader = std::make_unique<ValueReader> (p);
    Fingerprint f;
    reader->read (f.values);
    f.ui = p.getUiText();
    f.winScale = p.winScale.load();
    f.restores = p.stateCounter.load();
    return f;
}
} // namespace

Fingerprint fingerprintOf (ov::ShellProcessor& p)
{
    auto f = fingerprintWithoutRack (p);
    f.rack = rackMarkOf (rackOf (p));
    return f;
}

Fingerprint fingerprintOf (ov::ShellProcessor& p, RackMark rack)
{
    auto f = fingerprintWithoutRack (p);
    f.rack = std::move (rack);
    return f;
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
