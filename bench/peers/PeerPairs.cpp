/*
 * Builds the table that sets each module against comparable plug-ins, and a chain of plug-ins
 * drawn from that table. modulePairings fills one row per module, using lv2 to turn a URI and its
 * settings into a stage; peerChain calls it and copies the first peer out of five rows. The stages
 * are plain data here: nothing is loaded until a PluginSubject made from them is prepared, so a
 * wrong URI or parameter name shows up only then.
 */
#include "PeerPairs.h"

namespace peers
{

namespace
{
// isVst3 keeps its default of false, so PluginSubject looks the identifier up as an LV2 URI. With
// no settings the plug-in stays as it was loaded, which the rows marked defaults rely on. Names
// must match the plug-in's parameter names exactly, or apply fails; listParameters prints them
// with their value texts.
PluginStage lv2 (const char* uri, std::vector<std::pair<juce::String, juce::String>> settings = {})
{
    PluginStage s;
    s.identifier = uri;
    s.settings = std::move (settings);
    return s;
}

const char* lspEq = "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo";
const char* x42Eq = "http://gareus.org/oss/lv2/fil4#stereo";
const char* lspComp = "http://lsp-plug.in/plugins/lv2/compressor_stereo";
const char* x42Comp = "http://gareus.org/oss/lv2/darc#stereo";
const char* calfSat = "http://calf.sourceforge.net/plugins/Saturator";
const char* dragonflyRoom = "urn:dragonfly:room";
const char* zitaRev = "http://guitarix.sourceforge.net/plugins/gx_zita_rev1_stereo#_zita_rev1_stereo";
const char* x42Limit = "http://gareus.org/oss/lv2/dpl#stereo";
const char* lspLimit = "http://lsp-plug.in/plugins/lv2/limiter_stereo";
const char* lspGate = "http://lsp-plug.in/plugins/lv2/gate_stereo";
const char* calfDeess = "http://calf.sourceforge.net/plugins/Deesser";
const char* calfTape = "http://calf.sourceforge.net/plugins/TapeSimulator";
const char* calfEnvFilter = "http://calf.sourceforge.net/plugins/EnvelopeFilter";
const char* lspDelay = "http://lsp-plug.in/plugins/lv2/art_delay_stereo";
const char* calfPhaser = "http://calf.sourceforge.net/plugins/Phaser";
const char* calfChorus = "http://calf.sourceforge.net/plugins/MultiChorus";
const char* calfPulsator = "http://calf.sourceforge.net/plugins/Pulsator";
} // namespace

// Rows are filled by position: module, moduleId, ourSetting, ourValues, peers, noPeer. The order
// of the rows and of the peers within a row also matters, since peerChain takes its stages in row
// order and picks the first peer.
std::vector<Pairing> modulePairings()
{
    // Comparable settings: the EQ's five filters the same on each side; about 4 dB of gain
    // reduction on the -18 dBFS noise for the compressors; 6 dB into a -1 dB ceiling with true
    // peak (or 4x oversampling) on for the limiters; the saturator and reverbs at their defaults.
    std::vector<Pairing> rows;
    // Text only: the same figures are written out again below for each side, so a change to one
    // filter has to be made in every copy.
    const char* eqSetting = "low cut 40 Hz 12 dB/oct, shelf +3 dB 100 Hz, bell -3 dB 350 Hz, bell +2 dB 2.8 kHz, shelf +2 dB 9 kHz";
    // LSP takes gains as linear factors, 10^(dB/20): +3 dB is 1.4125, -3 dB is 0.7079 and +2 dB is
    // 1.2589. The x42 fil4 settings and our own values stay in dB.
    rows.push_back ({ "EQ", "eq", eqSetting,
        { { "lcon", 1.0f }, { "lcfreq", 40.0f }, { "lsgain", 3.0f }, { "lsfreq", 100.0f }, { "lmgain", -3.0f },
          { "lmfreq", 350.0f }, { "lmq", 1.0f }, { "hmgain", 2.0f }, { "hmfreq", 2800.0f }, { "hmq", 1.0f },
          { "hsgain", 2.0f }, { "hsfreq", 9000.0f } },
        { { "LSP Para EQ x16", "same five filters, IIR, RLC (BT), analysis off",
            { lv2 (lspEq, { { "Equalizer mode", "IIR" }, { "FFT analysis", "Off" },
                            { "Filter type 0", "Hi-pass" }, { "Frequency 0", "40" },
                            { "Filter type 1", "Lo-shelf" }, { "Frequency 1", "100" }, { "Gain 1", "1.4125" },
                            { "Filter type 2", "Bell" }, { "Frequency 2", "350" }, { "Gain 2", "0.7079" }, { "Quality factor 2", "1" },
                            { "Filter type 3", "Bell" }, { "Frequency 3", "2800" }, { "Gain 3", "1.2589" }, { "Quality factor 3", "1" },
                            { "Filter type 4", "Hi-shelf" }, { "Frequency 4", "9000" }, { "Gain 4", "1.2589" } }) } },
          { "x42 fil4", "same five filters, sections 3-4 off",
            { lv2 (x42Eq, { { "Highpass", "1" }, { "Highpass Frequency", "40" },
                            { "Lowshelf", "1" }, { "Lowshelf Frequency", "100" }, { "Lowshelf Gain", "3" },
                            { "Section 1", "1" }, { "Frequency 1", "350" }, { "Gain 1", "-3" }, { "Bandwidth 1", "1" },
                            { "Section 2", "1" }, { "Frequency 2", "2800" }, { "Gain 2", "2" }, { "Bandwidth 2", "1" },
                            { "Section 3", "0" }, { "Section 4", "0" },
                            { "Highshelf", "1" }, { "Highshelf Frequency", "9000" }, { "Highshelf Gain", "2" } }) } } },
        {} });
    // -24 dB is 0.0631 as LSP's linear threshold. x42 darc takes its times in seconds, so 10 ms is
    // 0.01, and its 0.66 is close to 1 - 1/3, the share of the overshoot that 3:1 removes.
    rows.push_back ({ "Comp", "comp", "Clean, -24 dB, 3:1, 10/120 ms, auto gain",
        { { "thr", -24.0f }, { "ratio", 3.0f }, { "att", 10.0f }, { "rel", 120.0f } },
        { { "LSP Compressor", "down, -24 dB, 3:1, 10/120 ms",
            { lv2 (lspComp, { { "Attack threshold", "0.0631" }, { "Ratio", "3" }, { "Attack time", "10" }, { "Release time", "120" } }) } },
          { "x42 darc", "-24 dB, ratio 0.66, 10/120 ms",
            { lv2 (x42Comp, { { "Threshold", "-24" }, { "Ratio", "0.66" }, { "Attack Time", "0.01" }, { "Release Time", "0.12" } }) } } },
        {} });
    rows.push_back ({ "Saturator", "sat", "Tape, drive 10 dB, auto gain (defaults)", {},
        { { "Calf Saturator", "defaults (saturation 5, mix 1)", { lv2 (calfSat) } } }, {} });
    rows.push_back ({ "Verb", "verb", "Hall, 2.2 s, size 55 %, mix 30 % (defaults)", {},
        { { "Dragonfly Room", "defaults", { lv2 (dragonflyRoom) } },
          { "zita-rev1", "defaults", { lv2 (zitaRev) } } }, {} });
    // +6 dB and -1 dB become 1.9953 and 0.8913 for LSP, while x42 dpl takes dB, and seconds for
    // its release. The two LSP entries are one plug-in set two ways.
    rows.push_back ({ "Limit", "limit", "+6 dB into -1 dB, true peak, 1.5 ms look-ahead, auto release (defaults)", {},
        { { "x42 dpl", "+6 dB into -1 dB, true peak on, 150 ms release",
            { lv2 (x42Limit, { { "Input Gain", "6" }, { "Threshold", "-1" }, { "True Peak", "1" }, { "Release Time", "0.15" } }) } },
          { "LSP Limiter", "+6 dB into -1 dB, Half x4(2L), 1.5 ms look-ahead",
            { lv2 (lspLimit, { { "Input gain", "1.9953" }, { "Threshold", "0.8913" }, { "Lookahead", "1.5" },
                               { "Oversampling", "Half x4(2L)" } }) } },
          { "LSP Limiter, Full x8", "as above, Full x8(3L), gain boost off: its safest setting",
            { lv2 (lspLimit, { { "Input gain", "1.9953" }, { "Threshold", "0.8913" }, { "Lookahead", "1.5" },
                               { "Oversampling", "Full x8(3L)" }, { "Gain boost", "Off" } }) } } },
        {} });
    rows.push_back ({ "Gate", "gate", "defaults", {}, { { "LSP Gate", "defaults", { lv2 (lspGate) } } }, {} });
    rows.push_back ({ "Deess", "deess", "defaults", {}, { { "Calf Deesser", "defaults", { lv2 (calfDeess) } } }, {} });
    rows.push_back ({ "Tape", "tape", "defaults", {}, { { "Calf Tape Simulator", "defaults", { lv2 (calfTape) } } }, {} });
    rows.push_back ({ "Auto Filter", "afilter", "defaults", {}, {
        { "Calf Envelope Filter", "defaults", { lv2 (calfEnvFilter) } } }, {} });
    rows.push_back ({ "Delay", "delay", "defaults", {}, { { "LSP Artistic Delay", "defaults", { lv2 (lspDelay) } } }, {} });
    rows.push_back ({ "FX Board", "fxboard", "defaults", {}, {
        { "Calf Phaser", "defaults", { lv2 (calfPhaser) } },
        { "Calf Multi Chorus", "defaults", { lv2 (calfChorus) } },
        { "Calf Pulsator", "defaults", { lv2 (calfPulsator) } } }, {} });
    // With no peers the reason goes in noPeer, and peerChain must not call front() on such a row.
    rows.push_back ({ "Denoise", "denoise", "defaults", {}, {}, "no real-time peer in Debian" });
    return rows;
}

// The chain's name is fixed text, so changing the first peer of one of these five rows means
// changing the name too.
Peer peerChain()
{
    // The first peer of each module of the default chain, with that row's settings.
    Peer chain { "LSP EQ > LSP Comp > Calf Sat > Dragonfly Room > x42 dpl", "as in the module rows", {} };
    // Stages come out in row order, not in the order of the ids, so the audio passes from EQ to
    // Limit because the rows stand that way. The empty() test is there because front() on an empty
    // vector is undefined.
    for (const auto& row : modulePairings())
        for (const char* id : { "eq", "comp", "sat", "verb", "limit" })
            if (row.moduleId == id && ! row.peers.empty())
                chain.stages.push_back (row.peers.front().stages.front());
    return chain;
}

} // namespace peers
