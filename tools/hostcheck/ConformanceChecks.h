#pragma once

// The checks a host author's validator makes: programs and parameters as hosts read them through
// the VST3 interfaces, state restored exactly in random orders, and processing outside the
// prepared life (before the first prepare, after release, after a prepare for smaller blocks).

#include "HostCheckSupport.h"

namespace hostcheck
{

/** Every program the plug-in reports has a non-empty name. */
Outcome checkProgramsNamed();

/** The programs and parameters a host reads through the VST3 interfaces are the product's own:
    the same count, names, units, defaults, step counts and value texts, in the same order. */
Outcome checkListsAgree();

/** Random values (toggles and choices get values between their steps), save, other random values,
    restore: every value a host reads is the saved one, in several write orders of a fixed seed,
    and the state restored into a fresh instance reads the same. */
Outcome checkStateRestoredExactly();

/** Blocks through IAudioProcessor::process before the first prepare: silent, and nothing outside
    the host's buffers or inside its input is written. */
Outcome checkProcessBeforePrepare();

/** Blocks after releaseResources: numbers only, nothing written outside the host's buffers. */
Outcome checkProcessAfterRelease();

/** A prepare for 1024-sample blocks, then one for 64: blocks of every size up to the first one
    come out as numbers, and nothing is written outside the host's buffers. */
Outcome checkProcessAfterSmallerPrepare();

} // namespace hostcheck
