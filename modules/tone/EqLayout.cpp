/*
 * Returns the EQ's parameter list as a fresh vector on each call, with layout() passing on exactly
 * what fullLayout() builds.
 */
#include "EqLayout.h"

namespace quarl
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    // The order is a contract: each entry must stand at the position its constant in EqLayout.h
    // gives, so "lmq" is eighth (lmqIndex 7) and "bypass" last (bypassIndex 16). Inserting,
    // removing or moving an entry means renumbering those constants, and paramCount when the
    // length changes.
    return {
        P::toggle ("lcon", "Low cut on", false),
        P::number ("lcfreq", "Low cut", 20.0f, 1000.0f, 40.0f, "Hz"),
        P::choice ("lcslope", "Low cut slope", { "12 dB/oct", "24 dB/oct" }, 0),
        P::number ("lsgain", "Low shelf gain", -15.0f, 15.0f, 0.0f, "dB"),
        P::number ("lsfreq", "Low shelf", 30.0f, 600.0f, 100.0f, "Hz"),
        P::number ("lmgain", "Low mid gain", -15.0f, 15.0f, 0.0f, "dB"),
        P::number ("lmfreq", "Low mid", 80.0f, 2500.0f, 350.0f, "Hz"),
        scaled (P::number ("lmq", "Low mid Q", 0.3f, 8.0f, 1.0f), P::logarithmic),
        P::number ("hmgain", "High mid gain", -15.0f, 15.0f, 0.0f, "dB"),
        P::number ("hmfreq", "High mid", 600.0f, 12000.0f, 2800.0f, "Hz"),
        scaled (P::number ("hmq", "High mid Q", 0.3f, 8.0f, 1.0f), P::logarithmic),
        P::number ("hsgain", "High shelf gain", -15.0f, 15.0f, 0.0f, "dB"),
        P::number ("hsfreq", "High shelf", 1500.0f, 18000.0f, 9000.0f, "Hz"),
        P::toggle ("hcon", "High cut on", false),
        P::number ("hcfreq", "High cut", 1500.0f, 22000.0f, 18000.0f, "Hz"),
        P::number ("output", "Output", -18.0f, 18.0f, 0.0f, "dB"),
        P::toggle ("bypass", "Bypass", false),
    };
}

std::vector<ov::ParamSpec> layout()
{
    return fullLayout();
}

} // namespace quarl
