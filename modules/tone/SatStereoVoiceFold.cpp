// The fold flavour's run bodies for any processor, at every depth.

#include "SatStereoVoiceRun.h"

namespace sat
{
template StereoVoice::Runner StereoVoice::bodyOf<modelFold, false> (int);
} // namespace sat
