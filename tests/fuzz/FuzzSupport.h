#pragma once

// What the fuzz programs share. Every input's rules are checked on the model: a processor of the
// product that is never prepared, so that a chain change prepares no module and an input costs
// only the reading and applying of what it holds. What an accepted input leads to is then played
// once on the player, a prepared processor, when it is new: an outcome the run has played before
// is not played again.

#include "BrelmEngine.h"
#include "OvShellProcessor.h"

#include <vector>

/** For the harness's own loops over an input's bytes (reading, hashing, comparing): left out of
    libFuzzer's coverage and comparison tracing, which would cost several calls a byte and guide
    the search by the harness rather than by the product. */
#define FUZZ_UNTRACED __attribute__ ((no_sanitize ("coverage")))

namespace fuzz
{

/** The processor the rules are checked on (created once, with JUCE's runtime; never prepared). */
ov::ShellProcessor& model();
/** The product's rack inside model(). */
brm::Engine& rack();
/** A processor prepared at 48 kHz for 256-sample blocks, where new outcomes are played. */
ov::ShellProcessor& player();
/** A processor prepared as player() is whose rack runs only the module id, heard already (made
    the first time it is asked for), for what a message to that module alone does. */
ov::ShellProcessor& soloPlayer (const juce::String& id);
/** The product's rack inside a processor. */
brm::Engine& rackOf (ov::ShellProcessor& p);

/** Every few hundred inputs, drops the names JUCE's string pool holds that nothing uses any more
    (names made from inputs' element and attribute names, which JUCE would keep for half a
    minute): every name JUCE makes is looked up in the pool, at a cost that grows with it. */
void tidyNames();
/** The processor's saved state block. */
juce::MemoryBlock stateOf (ov::ShellProcessor& p);
/** The input as text, up to its first zero byte; false when that is not valid UTF-8 (text in
    the product always arrives as a juce::String made from valid UTF-8). */
bool textOf (const uint8_t* data, size_t size, juce::String& text);
/** Runs a few blocks of noise; stops the run when the output holds a NaN or an infinity. */
void playNoise (ov::ShellProcessor& p);
/** True the first time a text (or a block) is seen in this run. */
bool firstTime (const juce::String& text);
/** Whether two texts hold the same bytes. */
bool sameText (const juce::String& a, const juce::String& b);
bool firstTime (const juce::MemoryBlock& block);
/** True the first time a digest (stateDigest) is seen in this run. */
bool firstDigest (juce::uint64 digest);
/** Prints the broken rule and the two texts involved, then aborts (libFuzzer keeps the input). */
[[noreturn]] void fail (const char* rule, const juce::String& before = {}, const juce::String& after = {});

/** What the rack's saved text is written from: its running order and each module's own text
    (empty for a module that has none or no engine yet). The saved text writes exactly these, so
    two racks with the same mark save the same text and racks with different marks save
    different texts: comparing marks compares saved texts without writing them. */
struct RackMark
{
    juce::StringArray order;
    juce::StringArray texts; // one per registry row
    bool operator== (const RackMark& other) const { return order == other.order && texts == other.texts; }
    bool operator!= (const RackMark& other) const { return ! (*this == other); }
};
RackMark rackMarkOf (brm::Engine& rack);
/** True the first time a rack mark is seen in this run. */
bool firstTime (const RackMark& mark);

/** Everything a saved state holds, read without writing the state out: the parameter values,
    the view text, the window scale, what the engine's text is written from and the restore
    count. */
struct Fingerprint
{
    std::vector<float> values;
    juce::String ui;
    double winScale = 0.0;
    RackMark rack;
    int32_t restores = 0;
    /** Equal in everything but the rack's mark. */
    bool sameBesidesRack (const Fingerprint& other) const;
    bool operator== (const Fingerprint& other) const { return sameBesidesRack (other) && rack == other.rack; }
    bool operator!= (const Fingerprint& other) const { return ! (*this == other); }
};
Fingerprint fingerprintOf (ov::ShellProcessor& p);
/** The fingerprint with the rack's mark taken from rack rather than read from the rack (for
    what cannot reach the engine; the caller checks the rack against it later). */
Fingerprint fingerprintOf (ov::ShellProcessor& p, RackMark rack);
/** True the first time a state with this fingerprint is seen in this run (the restore count
    aside). */
bool firstTime (const Fingerprint& f);
/** True the first time this run meets a fingerprint's parameter values and rack together: what
    the state gives the sound (the view text and the window scale aside). */
bool firstSound (const Fingerprint& f);

/** A digest of everything the processor's saved block is written from (the parameter tree as
    it stands and every parameter's value, which copyState writes to it, the view text, the
    window scale and the rack mark the engine's text is written from), read without copying the
    tree or writing the block: two states with the same digest save as the same block. */
juce::uint64 stateDigest (ov::ShellProcessor& p);

/** Sets every parameter whose value differs from values[i] (all of them when every is true),
    then writes the values to the parameter tree, so that no parameter is left waiting to be
    written there. */
void setValues (ov::ShellProcessor& p, const std::vector<float>& values, bool every);

/** Plays what a state gives the sound on the player: its parameter values and, when its rack
    differs from the last one played, its engine text (extra, the text f.rack saves as). */
void playSound (const Fingerprint& f, const juce::String& extra);

} // namespace fuzz
