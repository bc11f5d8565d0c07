// Every flavour's run bodies for any processor, at every depth.

#include "SatStereoVoiceRun.h"

namespace sat
{
template StereoVoice::Runner StereoVoice::bodyOf<modelTape, StereoVoice::Build::plain> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelTube, StereoVoice::Build::plain> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelIron, StereoVoice::Build::plain> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelDiode, StereoVoice::Build::plain> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelFold, StereoVoice::Build::plain> (int);
} // namespace sat
