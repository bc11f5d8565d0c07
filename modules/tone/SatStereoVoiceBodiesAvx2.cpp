// Every flavour's run bodies in the AVX2 build, at every depth (x86-64 only).

#include "SatStereoVoiceRun.h"

#if defined(__x86_64__)
namespace sat
{
template StereoVoice::Runner StereoVoice::bodyOf<modelTape, true> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelTube, true> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelIron, true> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelDiode, true> (int);
template StereoVoice::Runner StereoVoice::bodyOf<modelFold, true> (int);
} // namespace sat
#endif
