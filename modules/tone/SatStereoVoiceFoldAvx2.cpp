// The fold flavour's run bodies in the AVX2 build, at every depth (x86-64 only).

#include "SatStereoVoiceRun.h"

#if defined(__x86_64__)
namespace sat
{
template StereoVoice::Runner StereoVoice::bodyOf<modelFold, true> (int);
} // namespace sat
#endif
