// The peer benchmark: our module engines, the rack and the built VST3 beside the LV2 plug-ins
// a Linux user would load instead, on the same input in one run. Every figure is milliseconds
// of the processing thread's CPU time per second of audio, the median of interleaved runs.
//
//   brelm_peer_bench [--seconds S] [--runs N] [--only ID|chain] [--vst3 PATH] [--list URI]

#include "Bench.h"
#include "ModuleSubject.h"
#include "PeerCeiling.h"
#include "PeerPairs.h"
#include "PeerSignals.h"
#include "PluginSubject.h"
#include "RackSubject.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Times each subject on the same signals and prints the results as Markdown table rows. The entry
// point parses the options, builds a noise signal and a gated copy of it, and passes both to the
// module and chain runs; the ceiling check takes neither. Each timed run builds its subjects, gets
// a grid of figures indexed by input and then by subject, and turns it into per-subject columns
// for printing. A subject that cannot be prepared does not stop the run: its cells become "-" and
// its reason joins a notes string that is shared by the tables and printed last.
constexpr double sampleRate = 48000.0;
// An upper limit: a signal shorter than this is played through once in full as the warm-up.
constexpr double warmUpSeconds = 2.0;

struct Options
{
    double seconds = 60.0;
    int runs = 5;
    // Empty runs everything. A module id limits the module table to that module, "chain" runs only
    // the chain table, and "limit" also keeps the ceiling check.
    std::string only;
    // When set, the program prints this plug-in's parameters and exits without timing anything.
    std::string list;
    // The --vst3 option wins over the BRELM_VST3 environment variable, which wins over the path
    // compiled in as BRELM_PEER_VST3.
    juce::String vst3;
};

struct Input
{
    const char* name;
    // Not owned: the buffer must outlive every Input that points at it.
    const juce::AudioBuffer<float>* signal;
};

/** One subject's figure: ms of CPU per second of audio, or why there is none. */
struct Figure
{
    // False by default, so a default-built Figure prints as "-" and, having no reason text, adds
    // no note. Rows without a peer rely on this.
    bool ok = false;
    double msPerSecond = 0.0;
    std::string why;
};

// Volatile, so the store of a processed sample cannot be optimised away.
volatile float sink = 0.0f;

// Returns the calling thread's CPU seconds for one pass. Subjects work in place, so every block is
// copied into the scratch buffer first to leave the shared signal intact; that copy is timed too,
// equally for all subjects.
double onePass (peers::Subject& s, const juce::AudioBuffer<float>& signal, int block, int samples,
                juce::AudioBuffer<float>& work)
{
    // Decaying tails can sink into denormal numbers, which are slow on many CPUs and would distort
    // the figures, above all on silence.
    juce::ScopedNoDenormals noDenormals;
    const double t0 = bench::threadCpuSeconds();
    // Only whole blocks are processed: 96000 samples at 512 make 187 blocks, and the last 256
    // samples are left out.
    for (int off = 0; off + block <= samples; off += block)
    {
        work.copyFrom (0, 0, signal, 0, off, block);
        work.copyFrom (1, 0, signal, 1, off, block);
        s.process (work);
    }
    const double used = bench::threadCpuSeconds() - t0;
    sink = sink + work.getSample (0, 0);
    return used;
}

/** Prepares every subject afresh, warms each up, then times `runs` passes over the signal,
    taking the subjects in turn within each run so that the machine's state drifts alike for all. */
std::vector<Figure> timeInterleaved (const std::vector<peers::Subject*>& subjects, const juce::AudioBuffer<float>& signal,
                                     int block, int runs)
{
    std::vector<Figure> figures (subjects.size());
    std::vector<std::vector<double>> times (subjects.size());
    juce::AudioBuffer<float> work (2, block);
    const int total = signal.getNumSamples();
    const int warm = std::min (total, (int) (warmUpSeconds * sampleRate));
    // All preparation and warm-up comes before the first timed pass, and the warm-up time is
    // discarded. Subjects are not prepared again between runs, so each timed pass starts from the
    // state the previous one left.
    for (size_t i = 0; i < subjects.size(); ++i)
    {
        figures[i].ok = subjects[i]->prepare (sampleRate, block);
        figures[i].why = subjects[i]->why();
        if (figures[i].ok)
            onePass (*subjects[i], signal, block, warm, work);
    }
    for (int r = 0; r < runs; ++r)
        for (size_t i = 0; i < subjects.size(); ++i)
            if (figures[i].ok)
                times[i].push_back (onePass (*subjects[i], signal, block, total, work));
    // The integer division comes first, to count just the samples onePass really processes: 48000
    // at 512 gives 93 blocks, 47616 samples, 0.992 s.
    const double audioSeconds = (double) (total / block * block) / sampleRate;
    for (size_t i = 0; i < subjects.size(); ++i)
        if (figures[i].ok && ! times[i].empty())
        {
            std::sort (times[i].begin(), times[i].end());
            // Five runs take index 2, the middle one; an even count takes the upper of the two
            // middle values. A median of 0.12 s over 60 s of audio gives 2 ms/s.
            figures[i].msPerSecond = times[i][times[i].size() / 2] * 1000.0 / audioSeconds;
        }
    return figures;
}

std::string cell (const Figure& f)
{
    if (! f.ok)
        return "-";
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f", f.msPerSecond);
    return text;
}

std::string ratio (const Figure& ours, const Figure& peer)
{
    // A zero peer time is also refused, as it would divide by zero. Otherwise 3 ms/s against 2
    // ms/s gives 1.50, and a value below 1 means ours is cheaper.
    if (! ours.ok || ! peer.ok || peer.msPerSecond <= 0.0)
        return "-";
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f", ours.msPerSecond / peer.msPerSecond);
    return text;
}

// Adds three columns per input, which must stay in step with the three cells that row() writes for
// each figure.
void header (const std::vector<Input>& inputs)
{
    std::string line = "| module | our setting | peer | peer setting | block |";
    std::string rule = "|---|---|---|---|---:|";
    for (const auto& in : inputs)
    {
        line += std::string (" ours ms/s (") + in.name + ") | peer ms/s | ratio |";
        rule += "---:|---:|---:|";
    }
    std::printf ("%s\n%s\n", line.c_str(), rule.c_str());
}

// Both vectors hold one figure per input in header order, and theirs must be at least as long as
// ours because the loop indexes it by our size.
void row (const std::string& module, const std::string& ourSetting, const std::string& peer, const std::string& peerSetting,
          int block, const std::vector<Figure>& ours, const std::vector<Figure>& theirs, std::string& notes)
{
    std::string line = "| " + module + " | " + ourSetting + " | " + peer + " | " + peerSetting + " | " + std::to_string (block) + " |";
    for (size_t k = 0; k < ours.size(); ++k)
        line += " " + cell (ours[k]) + " | " + cell (theirs[k]) + " | " + ratio (ours[k], theirs[k]) + " |";
    std::printf ("%s\n", line.c_str());
    // Shows each row as soon as it is measured, even when the output goes to a pipe or file.
    std::fflush (stdout);
    // Our own subject comes back for every peer and block size, so its reason is added only if the
    // notes do not hold it yet.
    if (! ours.empty() && ! ours[0].ok && ! ours[0].why.empty() && notes.find (module + ": " + ours[0].why) == std::string::npos)
        notes += "- " + module + ": " + ours[0].why + "\n";
    if (! theirs.empty() && ! theirs[0].ok && ! theirs[0].why.empty())
        notes += "- " + peer + ": " + theirs[0].why + "\n";
}

void runModules (peers::Formats& formats, const Options& opt, const std::vector<Input>& inputs, std::string& notes)
{
    header (inputs);
    for (const auto& pairing : peers::modulePairings())
    {
        if (! opt.only.empty() && opt.only != pairing.moduleId)
            continue;
        peers::ModuleSubject ours (pairing.moduleId, pairing.ourValues);
        std::vector<std::unique_ptr<peers::PluginSubject>> theirs;
        std::vector<peers::Subject*> subjects { &ours };
        for (const auto& peer : pairing.peers)
        {
            theirs.push_back (std::make_unique<peers::PluginSubject> (formats, peer.stages));
            // The raw pointer stays valid when the vector grows, since the unique_ptr moves but
            // the object does not. Subject 0 is ours and peer p is subject p + 1, which the column
            // lookups below depend on.
            subjects.push_back (theirs.back().get());
        }
        for (int block : { 512, 64 })
        {
            // figures[input][subject]
            std::vector<std::vector<Figure>> figures;
            for (const auto& in : inputs)
                figures.push_back (timeInterleaved (subjects, *in.signal, block, opt.runs));
            // Picks one subject out of every input's results: column (1) is the first peer's
            // figure on pink noise, then on programme.
            auto column = [&] (size_t subject) {
                std::vector<Figure> out;
                for (auto& f : figures)
                    out.push_back (f[subject]);
                return out;
            };
            if (pairing.peers.empty())
            {
                std::vector<Figure> none (inputs.size());
                row (pairing.module, pairing.ourSetting, pairing.noPeer, "-", block, column (0), none, notes);
                continue;
            }
            for (size_t p = 0; p < pairing.peers.size(); ++p)
                row (pairing.module, pairing.ourSetting, pairing.peers[p].name, pairing.peers[p].setting, block,
                     column (0), column (p + 1), notes);
        }
    }
}

/** The limiters' ceiling safety, beside their cost: the cost comparison holds where they keep
    the ceiling alike. */
void runCeiling (peers::Formats& formats)
{
    for (const auto& pairing : peers::modulePairings())
    {
        if (pairing.moduleId != "limit")
            continue;
        peers::ModuleSubject ours (pairing.moduleId, pairing.ourValues);
        std::vector<std::unique_ptr<peers::PluginSubject>> theirs;
        std::vector<peers::Subject*> subjects { &ours };
        // Runs parallel to the subjects, so a name must be added with each peer.
        std::vector<std::string> names { "ours" };
        for (const auto& peer : pairing.peers)
        {
            theirs.push_back (std::make_unique<peers::PluginSubject> (formats, peer.stages));
            subjects.push_back (theirs.back().get());
            names.push_back (peer.name);
        }
        peers::printCeilingSafety (subjects, names, -1.0);
    }
}

/** The default chain through the rack engine and through the built VST3, against the chain of
    peers; with silent input as a third column. */
void runChain (peers::Formats& formats, const Options& opt, const std::vector<Input>& inputs, std::string& notes)
{
    std::vector<Input> withSilence (inputs);
    // Static, so the pointer stored in the input list stays good; its length is fixed by the first
    // call. The clear is needed because a new AudioBuffer holds undefined samples.
    static const juce::AudioBuffer<float> silence = [&] {
        juce::AudioBuffer<float> b (2, inputs.front().signal->getNumSamples());
        b.clear();
        return b;
    }();
    withSilence.push_back ({ "silence", &silence });

    const juce::StringArray chain { "eq", "comp", "sat", "verb", "limit" };
    juce::StringArray built;
    // Walks the registry, so the label lists the modules in registry order, not chain order, and
    // leaves out those without a factory.
    for (const auto& spec : brm::moduleRegistry())
        if (spec.factory && chain.contains (spec.id))
            built.add (spec.id);
    const std::string ourSetting = "defaults; running: " + (built.isEmpty() ? std::string ("none") : built.joinIntoString (" > ").toStdString());

    peers::RackSubject rack (chain);
    // Every module of the registry, in its order, at its defaults: what a strip with all twelve costs.
    juce::StringArray all;
    for (const auto& spec : brm::moduleRegistry())
        if (spec.factory)
            all.add (spec.id);
    const std::string allSetting = "defaults; registry order: " + all.joinIntoString (" > ").toStdString();
    peers::RackSubject twelve (all);
    peers::PluginStage bundle;
    bundle.isVst3 = true;
    bundle.identifier = opt.vst3;
    peers::PluginSubject plugin (formats, { bundle });
    const auto peer = peers::peerChain();
    peers::PluginSubject theirs (formats, peer.stages);
    // This order fixes the column numbers used below: 0 rack, 1 built VST3, 2 peer chain, 3 all
    // modules.
    const std::vector<peers::Subject*> subjects { &rack, &plugin, &theirs, &twelve };

    std::printf ("\n");
    header (withSilence);
    for (int block : { 512, 64 })
    {
        std::vector<std::vector<Figure>> figures;
        for (const auto& in : withSilence)
            figures.push_back (timeInterleaved (subjects, *in.signal, block, opt.runs));
        auto column = [&] (size_t subject) {
            std::vector<Figure> out;
            for (auto& f : figures)
                out.push_back (f[subject]);
            return out;
        };
        row ("default chain (rack engine)", ourSetting, peer.name, peer.setting, block, column (0), column (2), notes);
        row ("default chain (built VST3)", "defaults", peer.name, peer.setting, block, column (1), column (2), notes);
        row ("all twelve (rack engine)", allSetting, "- (goal: at most 60 ms/s on pink noise)", "-", block, column (3),
             std::vector<Figure> (withSilence.size()), notes);
    }
}

std::string loadAverage()
{
    // Takes the first three fields, the 1, 5 and 15 minute averages.
    std::ifstream f ("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

bool parse (int argc, char** argv, Options& opt)
{
    const char* env = std::getenv ("BRELM_VST3");
    opt.vst3 = env != nullptr ? juce::String (env) : juce::String (BRELM_PEER_VST3);
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // An option given last without its value falls through to the usage message.
        const bool hasValue = i + 1 < argc;
        if (a == "--seconds" && hasValue)
            opt.seconds = std::atof (argv[++i]);
        else if (a == "--runs" && hasValue)
            opt.runs = std::atoi (argv[++i]);
        else if (a == "--only" && hasValue)
            opt.only = argv[++i];
        else if (a == "--list" && hasValue)
            opt.list = argv[++i];
        else if (a == "--vst3" && hasValue)
            opt.vst3 = argv[++i];
        else
        {
            std::fprintf (stderr, "usage: %s [--seconds S] [--runs N] [--only MODULE_ID|chain] [--vst3 BUNDLE] [--list LV2_URI]\n", argv[0]);
            return false;
        }
    }
    // Non-numeric text reads as 0 and is refused here; the negated comparison also catches NaN.
    if (! (opt.seconds >= 1.0) || opt.runs < 1)
    {
        std::fprintf (stderr, "--seconds must be at least 1 and --runs at least 1\n");
        return false;
    }
    opt.vst3 = juce::File (opt.vst3).getFullPathName();
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    Options opt;
    if (! parse (argc, argv, opt))
        return 2;
    // Declared before the formats, so JUCE is up before they are created and shuts down after they
    // are destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    peers::Formats formats;

    if (! opt.list.empty())
    {
        peers::PluginStage stage;
        // An existing absolute path is taken as a VST3 bundle, anything else as an LV2 URI.
        stage.isVst3 = juce::File::isAbsolutePath (opt.list) && juce::File (opt.list).exists();
        stage.identifier = opt.list;
        peers::PluginSubject (formats, { stage }).listParameters();
        return 0;
    }

    // The fixed seed gives the same noise on every launch with the same length.
    const auto noise = peers::pinkNoise (sampleRate, opt.seconds, -18.0, 1);
    const auto programme = peers::withSilences (noise, sampleRate);
    const std::vector<Input> inputs { { "pink noise", &noise }, { "programme", &programme } };

    std::printf ("Peer benchmark: 48 kHz stereo, %.0f s per run, median of %d interleaved runs after %.0f s warm-up; "
                 "pink noise at -18 dBFS RMS; programme = the same noise, 3 s on / 2 s silent.\n"
                 "Figures are ms of processing-thread CPU per second of audio (lower is better); ratio = ours / peer.\n"
                 "Load average at start: %s (%d cores).\n\n",
                 opt.seconds, opt.runs, warmUpSeconds, loadAverage().c_str(), juce::SystemStats::getNumCpus());

    std::string notes;
    if (opt.only != "chain")
        runModules (formats, opt, inputs, notes);
    if (opt.only.empty() || opt.only == "limit")
        runCeiling (formats);
    if (opt.only.empty() || opt.only == "chain")
        runChain (formats, opt, inputs, notes);

    std::printf ("\nLoad average at end: %s\n", loadAverage().c_str());
    if (! notes.empty())
        std::printf ("\nRows without figures:\n%s", notes.c_str());
    return 0;
}
