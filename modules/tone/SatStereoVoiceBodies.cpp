// Every flavour's run bodies for any processor, at every depth.

#include "SatStereoVoiceRun.h"

namespace sat
{
template StereoVoice::Runner StereoVoice::bodyOf<modelTape, false> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelTube, false> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelIron, false> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelDiode, false> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelFold, false> (int);
} // namespace sat
