#pragma once

#include "OvEngine.h"
#include "OvParam.h"

#include <functional>
#include <memory>
#include <vector>

namespace ov
{

/** What a product gives the shell. Held by value in the processor and only read by it. */
struct ProductDescriptor
{
    int32_t width = 900;
    int32_t height = 660;
    std::vector<ParamSpec> params;
    juce::String bypassParamId;
    bool engineHandlesBypass = false;
    bool hasSidechain = false;
    bool acceptsMidi = false;
    bool isSynth = false;
    bool isMidiEffect = false;
    const char* const* resourceNames = nullptr;
    int32_t resourceCount = 0;
    const char* (*lookupResource) (const char* name, int& size) = nullptr;
    const char* (*lookupResourceFileName) (const char* name) = nullptr;
    std::function<std::unique_ptr<Engine>()> createEngine;
};

/** Filled by the product. */
void buildProductDescriptor (ProductDescriptor& d);

/** One host parameter per ParamSpec of the descriptor, in order. */
juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout (const ProductDescriptor& d);

} // namespace ov
