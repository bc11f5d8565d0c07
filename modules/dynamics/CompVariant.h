#pragma once

#include "CompColour.h"
#include "CompModels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace comp
{

/** One channel of one configuration: detector, gain smoothing and look-ahead hold. */
struct Channel
{
    static constexpr int queueSize = 8192;
    static constexpr int queueMask = queueSize - 1;

    Channel() : qv ((size_t) queueSize, 0.0), qi ((size_t) queueSize, 0) {}

    double g = 0.0;       // fast smoothed gain, dB
    double gSlow = 0.0;   // slow smoothed gain, dB (two-stage models)
    double ms = 0.0;      // detector mean square
    double z1 = 0.0, z2 = 0.0; // side-chain high-pass
    double prevOut = 0.0; // input times own gain: the feedback model's level
    std::vector<double> qv;   // sliding minimum: values
    std::vector<int64_t> qi;  // sliding minimum: time stamps
    int64_t qh = 0, qt = 0;
};

/** One running configuration of the compressor: a model and a look-ahead. */
struct Variant
{
    int model = 0;
    int look = 0;
    int lastModel = -1;
    bool colour = false;
    Channel ch[2];
    ColourStage stage; // both channels' colour stage
    double prevA = -1.0, prevR = -1.0, prevRslow = -1.0;
    float lastAtt = 0.0f, lastRel = 0.0f, lastAutoRel = 0.0f;
};

/** The time constants and colour figures of one chunk for one configuration. */
struct Settings
{
    const Model* model = &models[0];
    int index = 0;
    double aA = 0.0, aR = 0.0, aRslow = 0.0;
    double dA = 0.0, dR = 0.0, dRslow = 0.0;
    double amount = 0.0;
    double rt = 1.0;
};

} // namespace comp
