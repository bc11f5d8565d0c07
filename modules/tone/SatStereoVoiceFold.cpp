// The fold flavour's run bodies, at every depth and in both builds.

#include "SatStereoVoiceRun.h"

namespace sat
{
template StereoVoice::Runner StereoVoice::bodyOf<modelFold> (int, bool);
} // namespace sat
