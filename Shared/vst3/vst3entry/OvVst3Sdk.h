#pragma once

// The VST3 interfaces the plug-in's entry point works with, from the SDK that ships inside JUCE.
// Their definitions (interface ids, FUnknown helpers) are compiled by JUCE's own VST3 sources.

#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wshadow"
 #pragma GCC diagnostic ignored "-Wunused-parameter"
 #pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif
