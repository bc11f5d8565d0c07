/*
 * Runs one module's engine offline over a stereo file and prints a JSON summary. runRender() has
 * parseOptions() check the form of the command line, then render() picks the registry row and
 * layout, resolves the typed values to floats, reads the file, and prepares and updates the
 * engine. processFile() overwrites the samples in place, so the same StereoFile is then written as
 * the output. Parameters travel as plain float vectors in layout order, so the layout and the
 * engine must both be the lite ones or both the full ones.
 */
#include "RenderJob.h"

#include "BrelmRegistry.h"
#include "OvLiteEngine.h"
#include "StereoFile.h"
#include "dynamics/CompLayout.h"
#include "dynamics/DeessLayout.h"
#include "dynamics/GateLayout.h"
#include "dynamics/LimitLayout.h"
#include "space/DelayLayout.h"
#include "space/DenoiseLayout.h"
#include "space/FxboardLayout.h"
#include "space/VerbLayout.h"
#include "tone/AfilterLayout.h"
#include "tone/EqLayout.h"
#include "tone/SatLayout.h"
#include "tone/TapeLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace brm
{

namespace
{
using Values = std::vector<std::pair<std::string, std::string>>;

/** Values that take effect from the first block starting at or after sample `at`. */
struct Change
{
    double at = 0.0;
    Values values;
};

// What the command line asked for, checked for form but not against a module: ids and value texts
// stay as typed until render() knows the layout. The changes are in rising order of their
// positions, which processFile() relies on.
struct RenderOptions
{
    std::string module, in, out;
    double rate = 0.0;
    int block = 0;
    bool full = false;
    ov::HostInfo host;
    Values values;
    std::vector<Change> changes;
};

/** The full layout of a module, as its engine takes it behind the lite wrapper. */
std::vector<ov::ParamSpec> fullLayoutOf (const std::string& id)
{
    using Layout = std::vector<ov::ParamSpec> (*)();
    // The names are compared with the same module id that render() looks up in the registry, so
    // both must spell it alike.
    static const std::pair<const char*, Layout> table[] = {
        { "gate", gate::fullLayout },       { "denoise", denoise::fullLayout }, { "eq", quarl::fullLayout },
        { "comp", comp::fullLayout },       { "deess", deess::fullLayout },     { "sat", sat::fullLayout },
        { "tape", tape::fullLayout },       { "afilter", afilter::fullLayout }, { "fxboard", fxboard::fullLayout },
        { "delay", delay::fullLayout },     { "verb", verb::fullLayout },       { "limit", limit::fullLayout },
    };
    for (const auto& [name, layout] : table)
        if (id == name)
            return layout();
    // An id without a row gets an empty layout, in which readValues() finds no parameter.
    return {};
}

bool readNumber (const std::string& text, double& v)
{
    // Without this test an empty text would pass as 0, since strtod stops at the start, which is
    // also the end.
    if (text.empty())
        return false;
    char* end = nullptr;
    v = std::strtod (text.c_str(), &end);
    // The whole text must be used up: "1e3" gives 1000, "12x" fails, and "inf" or "nan" is refused
    // as not finite. v may be overwritten even when the result is false.
    return end == text.c_str() + text.size() && std::isfinite (v);
}

/** A value given on the command line: a number, a choice by its name, or on/off for a switch. */
bool parseValue (const ov::ParamSpec& spec, const std::string& text, float& v)
{
    double d = 0.0;
    // Numbers are tried before names, so "2" for a choice means index 2 and passes through
    // sanitise() like any other number.
    if (readNumber (text, d))
    {
        v = spec.sanitise ((float) d);
        return true;
    }
    const juce::String word (text);
    if (spec.kind == ov::ParamSpec::kindChoice)
    {
        // The name is matched without regard to case; an unknown one gives -1 and leaves v as it
        // was.
        const int index = spec.choices.indexOf (word, true);
        if (index >= 0)
            v = (float) index;
        return index >= 0;
    }
    if (spec.kind == ov::ParamSpec::kindToggle)
    {
        const bool onWord = word.equalsIgnoreCase ("on") || word.equalsIgnoreCase ("true");
        if (onWord || word.equalsIgnoreCase ("off") || word.equalsIgnoreCase ("false"))
        {
            v = onWord ? 1.0f : 0.0f;
            return true;
        }
    }
    // A word given for a plain number parameter ends up here.
    return false;
}

// Returns false so that the parsing functions can print and fail in one statement; render()
// ignores the result and returns exit code 2 itself.
bool usageError (const std::string& why)
{
    std::fprintf (stderr, "BrelmTest --render: %s\n%s", why.c_str(), renderUsage());
    return false;
}

/** Writes each id=value of values into params (in layout order); false after a usage error. */
bool readValues (const RenderOptions& o, const std::vector<ov::ParamSpec>& layout, const Values& values,
                 std::vector<float>& params)
{
    // params must hold one float per layout entry, as the position found in the layout is the
    // index written. When an id is repeated, the last value stays.
    for (const auto& [id, text] : values)
    {
        const auto spec = std::find_if (layout.begin(), layout.end(), [&] (const ov::ParamSpec& p) { return p.id == juce::String (id); });
        if (spec == layout.end())
            return usageError (o.module + (o.full ? " (full)" : " (lite)") + " has no parameter " + id);
        if (! parseValue (*spec, text, params[(size_t) (spec - layout.begin())]))
            return usageError ("cannot read " + id + "=" + text);
    }
    return true;
}

// Reads the words from left to right. Options may stand anywhere; an id=value word belongs to the
// latest --at before it, or to the starting values if there was none. Until five positional words
// are found, a word with "=" counts as positional, so a path such as a=b.wav can be given.
bool parseOptions (const std::vector<std::string>& args, RenderOptions& o)
{
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        double d = 0.0;
        const bool hasNext = i + 1 < args.size();
        if (a == "--full")
            o.full = true;
        else if (a == "--lite")
            o.full = false;
        else if (a == "--playing")
            o.host.playing = true;
        else if (a == "--bpm" || a == "--ppq")
        {
            // The next word is taken as the number whatever it starts with, so "--ppq -4" works;
            // the ++i below keeps it from being read again as a word of its own.
            if (! hasNext || ! readNumber (args[i + 1], d))
                return usageError (a + " needs a number");
            ++i;
            if (a == "--bpm")
            {
                if (d <= 1.0)
                    return usageError ("--bpm needs a tempo above 1");
                o.host.bpm = d;
                o.host.hasBpm = true;
            }
            else
            {
                o.host.ppq = d;
                o.host.hasPosition = true;
            }
        }
        else if (a == "--at")
        {
            if (! hasNext || ! readNumber (args[i + 1], d) || d < 0.0)
                return usageError ("--at needs a sample position");
            // Equal positions are allowed: both changes then start with the same block, the second
            // on top of the first.
            if (! o.changes.empty() && d < o.changes.back().at)
                return usageError ("the --at positions must not go back");
            ++i;
            o.changes.push_back ({ d, {} });
        }
        else if (a.rfind ("--", 0) == 0)
            return usageError ("unknown option " + a);
        else if (positional.size() >= 5 && a.find ('=') != std::string::npos)
            (o.changes.empty() ? o.values : o.changes.back().values).emplace_back (a.substr (0, a.find ('=')), a.substr (a.find ('=') + 1));
        else
            positional.push_back (a);
    }
    // Catches too many words as well as too few, since a sixth plain word is also collected.
    if (positional.size() != 5)
        return usageError ("MODULE IN OUT RATE BLOCK are needed");
    o.module = positional[0];
    o.in = positional[1];
    o.out = positional[2];
    double rate = 0.0, block = 0.0;
    if (! readNumber (positional[3], rate) || rate < 8000.0 || rate > 768000.0)
        return usageError ("RATE must be a sample rate from 8000 to 768000");
    // The fraction test makes the later cast to int exact: "512.0" is accepted, "512.5" is not.
    if (! readNumber (positional[4], block) || block < 1.0 || block > 65536.0 || block != std::floor (block))
        return usageError ("BLOCK must be a whole number of samples from 1 to 65536");
    o.rate = rate;
    o.block = (int) block;
    return true;
}

/** The engine the options ask for: the registry's module, or the full engine behind its lite
    wrapper. owner keeps what was made alive; the returned engine lives inside it. */
ov::Engine* makeEngine (const ModuleSpec& row, bool full, std::unique_ptr<ov::Engine>& owner)
{
    owner = row.factory();
    if (owner == nullptr || ! full)
        return owner.get();
    // Going past the wrapper means the engine reads its parameters in full layout order, which is
    // why render() chooses the layout by the same flag.
    if (auto* lite = dynamic_cast<ov::LiteEngine*> (owner.get()))
        return &lite->fullEngine();
    return owner.get(); // the EQ runs unwrapped: its layout is the full one
}

juce::var jsonReport (ov::Engine& engine)
{
    auto* obj = new juce::DynamicObject();
    // This var holds a counted reference, so the object lives through report() and is freed with
    // the last var that refers to it.
    juce::var keep (obj);
    engine.report (obj);
    return keep;
}

/** Runs the engine over the file's samples in place, block by block, as the shell does: with
    denormals flushed while processing, the song position moving on while playing, the values of
    each change from its block on and the housekeeping tick every 50 ms. */
void processFile (ov::Engine& engine, const RenderOptions& o, std::vector<float> params,
                  const std::vector<std::vector<float>>& later, StereoFile& file)
{
    const size_t frames = file.samples.size() / 2;
    // At 48000 Hz this is 2400 samples. With blocks of 512 the tick comes after five blocks, at
    // 2560 samples, and counting restarts from zero without carrying over the extra 160.
    const auto idleEvery = (size_t) std::max (1.0, std::round (0.05 * o.rate));
    size_t sinceIdle = 0;
    // Allocated once for the largest block; each piece below refers to this memory with its own
    // length, so the last block can be shorter.
    juce::AudioBuffer<float> buffer (2, o.block);
    // A copy, because the song position advances here while the options stay as given.
    ov::HostInfo host = o.host;
    size_t nextChange = 0;
    for (size_t off = 0; off < frames; off += (size_t) o.block)
    {
        // With blocks of 512, a change at 1000 takes effect at 1024. The loop passes over several
        // changes due at once; keeping just the last is enough because each set is complete. A
        // change placed after the start of the last block has no effect.
        while (nextChange < o.changes.size() && o.changes[nextChange].at <= (double) off)
            params = later[nextChange++];
        const int n = (int) std::min ((size_t) o.block, frames - off);
        float* ptrs[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
        for (int i = 0; i < n; ++i)
        {
            ptrs[0][i] = file.samples[2 * (off + (size_t) i)];
            ptrs[1][i] = file.samples[2 * (off + (size_t) i) + 1];
        }
        juce::AudioBuffer<float> piece (ptrs, 2, n);
        {
            // The scope ends the flushing of denormals before the samples are copied back and
            // idle() runs.
            juce::ScopedNoDenormals noDenormals;
            engine.setSidechain (nullptr, nullptr);
            engine.process (piece, params.data(), &host);
        }
        for (int i = 0; i < n; ++i)
        {
            file.samples[2 * (off + (size_t) i)] = ptrs[0][i];
            file.samples[2 * (off + (size_t) i) + 1] = ptrs[1][i];
        }
        // Counted in quarter notes: 512 samples at 48000 Hz and 120 BPM add 512 / 48000 * 120 /
        // 60, about 0.0213. Without --ppq there is no position to advance.
        if (host.playing && host.hasPosition)
            host.ppq += (double) n / o.rate * host.bpm / 60.0;
        sinceIdle += (size_t) n;
        if (sinceIdle >= idleEvery)
        {
            sinceIdle = 0;
            engine.idle (params.data());
        }
    }
}

int render (const RenderOptions& o)
{
    // row points into this vector, which therefore has to live until the end of the function.
    const auto rows = moduleRegistry();
    const auto row = std::find_if (rows.begin(), rows.end(), [&] (const ModuleSpec& r) { return o.module == r.id; });
    if (row == rows.end() || ! row->factory)
    {
        usageError ("no module engine named " + o.module);
        return 2;
    }
    const auto layout = o.full ? fullLayoutOf (o.module) : row->params;
    std::vector<float> params = ov::defaultsOf (layout);
    std::vector<std::vector<float>> later;
    // Step 0 fills the starting values and step k the set for change k - 1. Each later set begins
    // as a copy of the one before, so values accumulate: after "a=1 --at 1000 b=2 --at 2000 a=3"
    // the last set holds a=3 and b=2.
    for (size_t k = 0; k <= o.changes.size(); ++k)
    {
        if (k > 0)
            later.push_back (later.empty() ? params : later.back());
        auto& target = k == 0 ? params : later.back();
        // Ids and values are checked before a file is touched, so a mistyped id ends with exit
        // code 2 and no output file.
        if (! readValues (o, layout, k == 0 ? o.values : o.changes[k - 1].values, target))
            return 2;
    }

    StereoFile file;
    std::string error;
    if (! file.read (o.in, error))
    {
        std::fprintf (stderr, "BrelmTest --render: %s\n", error.c_str());
        return 1;
    }

    std::unique_ptr<ov::Engine> owner;
    ov::Engine* engine = makeEngine (*row, o.full, owner);
    // The order matters: the engine learns the rate, block size and channel count first, then
    // takes the starting values, and only then gets audio.
    engine->prepare (o.rate, o.block, 2);
    const int latencyAtUpdate = engine->update (params.data());

    // params is passed by value, so the changes applied inside do not reach the summary below,
    // which prints the starting values.
    processFile (*engine, o, params, later, file);

    // The header gets the rate from the command line, the same one the engine was prepared with,
    // not the input file's.
    if (! file.write (o.out, o.rate, error))
    {
        std::fprintf (stderr, "BrelmTest --render: %s\n", error.c_str());
        return 1;
    }

    auto* summary = new juce::DynamicObject();
    juce::var keep (summary);
    summary->setProperty ("module", juce::String (o.module));
    summary->setProperty ("layout", o.full ? "full" : "lite");
    summary->setProperty ("rate", o.rate);
    summary->setProperty ("block", o.block);
    summary->setProperty ("samples", (juce::int64) (file.samples.size() / 2));
    auto* values = new juce::DynamicObject();
    // The summary takes a reference to the inner object here, so it stays alive while it is filled
    // below.
    summary->setProperty ("params", juce::var (values));
    for (size_t i = 0; i < layout.size(); ++i)
        values->setProperty (layout[i].id, params[i]);
    summary->setProperty ("latencyAtUpdate", latencyAtUpdate);
    // Asked again after the run, so a latency that moved during processing shows as a difference
    // from latencyAtUpdate.
    summary->setProperty ("latency", engine->latency());
    summary->setProperty ("report", jsonReport (*engine));
    std::cout << juce::JSON::toString (keep, true).toStdString() << std::endl;
    // endl has flushed by now, so output that could not be delivered shows in the stream's state.
    return std::cout ? 0 : 1;
}
} // namespace

const char* renderUsage()
{
    return "usage: BrelmTest --render MODULE IN OUT RATE BLOCK [id=value ...] [--at SAMPLE id=value ...]...\n"
           "                          [--full] [--bpm BPM] [--playing] [--ppq PPQ]\n"
           "  IN and OUT are interleaved float32 stereo, or WAV (read by its header, written for a .wav name);\n"
           "  values are numbers, choice names or on/off, for the module's lite layout (the rack's) or, with\n"
           "  --full, the full layout of its engine; --bpm, --playing and --ppq give the host's song position.\n"
           "  The values after --at SAMPLE take effect from the first block that starts at or after SAMPLE.\n"
           "  Prints {module, layout, rate, block, samples, params (the starting values), latencyAtUpdate, latency,\n"
           "  report} as one JSON line.\n";
}

int runRender (const std::vector<std::string>& args)
{
    RenderOptions options;
    if (! parseOptions (args, options))
        return 2;
    return render (options);
}

} // namespace brm
