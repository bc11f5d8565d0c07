/*
 * Builds the EQ's parameter rows: on/off switches, a two-way slope choice and ranged values with
 * default and unit, closed by the shared bypass row.
 */
#include "EqLayout.h"

namespace quarl
{

std::vector<ov::ParamSpec> fullLayout()
{
    using P = ov::ParamSpec;
    // A row's place is its index, so the rows must keep the order of the enum in EqLayout.h: "lmq"
    // is the eighth row and lmqIndex is 7.
    return ov::layoutOf ({
        { "lcon", "Low cut on", false },
        { "lcfreq", "Low cut", 20.0f, 1000.0f, 40.0f, "Hz" },
        { "lcslope", "Low cut slope", { "12 dB/oct", "24 dB/oct" }, 0 },
        { "lsgain", "Low shelf gain", -15.0f, 15.0f, 0.0f, "dB" },
        { "lsfreq", "Low shelf", 30.0f, 600.0f, 100.0f, "Hz" },
        { "lmgain", "Low mid gain", -15.0f, 15.0f, 0.0f, "dB" },
        { "lmfreq", "Low mid", 80.0f, 2500.0f, 350.0f, "Hz" },
        { "lmq", "Low mid Q", 0.3f, 8.0f, 1.0f, "", P::logarithmic },
        { "hmgain", "High mid gain", -15.0f, 15.0f, 0.0f, "dB" },
        { "hmfreq", "High mid", 600.0f, 12000.0f, 2800.0f, "Hz" },
        { "hmq", "High mid Q", 0.3f, 8.0f, 1.0f, "", P::logarithmic },
        { "hsgain", "High shelf gain", -15.0f, 15.0f, 0.0f, "dB" },
        { "hsfreq", "High shelf", 1500.0f, 18000.0f, 9000.0f, "Hz" },
        { "hcon", "High cut on", false },
        { "hcfreq", "High cut", 1500.0f, 22000.0f, 18000.0f, "Hz" },
        { "output", "Output", -18.0f, 18.0f, 0.0f, "dB" },
        ov::bypassRow(),
    });
}

} // namespace quarl
