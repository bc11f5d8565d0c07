#pragma once

// What the fuzz programs share: one prepared shell processor with the product's rack, the
// saved state as bytes, a short block of noise through it, and a loud stop on a broken rule.

#include "BrelmEngine.h"
#include "OvShellProcessor.h"

namespace fuzz
{

/** The processor of the fuzz run, created once (with JUCE's runtime) and prepared at 48 kHz. */
ov::ShellProcessor& shell();
/** The product's rack inside shell(). */
brm::Engine& rack();

/** The processor's saved state block. */
juce::MemoryBlock stateOf (ov::ShellProcessor& p);
/** The input as text, up to its first zero byte; false when that is not valid UTF-8 (text in
    the product always arrives as a juce::String made from valid UTF-8). */
bool textOf (const uint8_t* data, size_t size, juce::String& text);
/** Runs a few blocks of noise; stops the run when the output holds a NaN or an infinity. */
void playNoise (ov::ShellProcessor& p);
/** Prints the broken rule and the two texts involved, then aborts (libFuzzer keeps the input). */
[[noreturn]] void fail (const char* rule, const juce::String& before = {}, const juce::String& after = {});

} // namespace fuzz
