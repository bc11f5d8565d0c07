// Every flavour's run bodies in the AVX2 build, at every depth (x86-64 only).

#include "SatStereoVoiceRun.h"

#if defined(__x86_64__)
namespace sat
{
template StereoVoice::Runner StereoVoice::bodyOf<modelTape, StereoVoice::Build::wide> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelTube, StereoVoice::Build::wide> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelIron, StereoVoice::Build::wide> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelDiode, StereoVoice::Build::wide> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelFold, StereoVoice::Build::wide> (int);
} // namespace sat
#endif
