// A fixed setting's output at a few points, so that a rework of the tape's inner loops can show
// it changed nothing: a worn cassette with every noise on, driven by a chord, and the studio
// machine at its defaults.

#include "TapeRig.h"

#include <gtest/gtest.h>

namespace
{
// One and a half notes' worth of spectrum: a low and a high sine summed, peaking below 0.25, with
// time worked out in double from the index so that no phase error builds up.
std::vector<float> chord (int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / 48000.0;
        x[(size_t) i] = (float) (0.15 * std::sin (2.0 * tapetest::pi * 110.0 * t) + 0.1 * std::sin (2.0 * tapetest::pi * 1760.0 * t));
    }
    return x;
}

// Each call builds its own rig, so neither run inherits tape state from the other. The fixed worn
// figures also rely on the noises repeating exactly from one fresh engine to the next.
tapetest::Stereo goldenRun (bool worn)
{
    // Passing false keeps noise and crosstalk at the layout's defaults; the rig would otherwise
    // set them to 0 and -70.
    tapetest::Rig rig (48000.0, false);
    if (worn)
    {
        rig[tape::machineIndex] = 3.0f;
        rig[tape::wowIndex] = 300.0f;
        rig[tape::flutterIndex] = 300.0f;
        rig[tape::dropIndex] = 60.0f;
        rig[tape::humIndex] = -60.0f;
        rig[tape::printIndex] = -40.0f;
        rig[tape::xtalkIndex] = -30.0f;
        rig[tape::inputIndex] = 12.0f;
    }
    auto in = chord (48000);
    tapetest::Stereo st { in, in };
    // A quieter right track makes the two sides differ, so swapped or wrongly mixed tracks change
    // the figures.
    for (auto& v : st.r)
        v *= 0.7f;
    return rig.run (st, 256);
}
} // namespace

TEST (TapeGolden, FixedSettingsStayPut)
{
    // (left, right) at samples 3000, 6000, ... 45000.
    const float plain[][2] = {
        { -0.0861430243f, -0.0577787869f },
        { 0.0359601527f, 0.0318370871f },
        { 0.149139911f, 0.11634241f },
        { 0.178593069f, 0.139193654f },
        { 0.135664999f, 0.104198791f },
        { 0.0236832462f, 0.0231106002f },
        { -0.0656049103f, -0.0458411425f },
        { -0.0857377946f, -0.062688455f },
        { -0.0176086668f, -0.0194077883f },
        { 0.0919887424f, 0.0585321151f },
        { 0.165341407f, 0.110952199f },
        { 0.170135289f, 0.114047065f },
        { 0.0751658902f, 0.0457583778f },
        { -0.0551898554f, -0.0408449247f },
        { -0.154697001f, -0.110602237f },
    };
    const float worn[][2] = {
        { -0.031990543f, -0.0670823306f },
        { 0.0289889909f, -0.124148965f },
        { 0.0538486689f, -0.112412028f },
        { -0.00177463796f, 0.0929739028f },
        { 0.0518380255f, 0.126423836f },
        { 0.087804541f, 0.0539396927f },
        { 0.0188732315f, 0.0313471332f },
        { -0.0587221757f, -0.0276518818f },
        { -0.0936844274f, -0.119638816f },
        { -0.214766294f, -0.109113179f },
        { -0.0140938871f, 0.0432178304f },
        { 0.141977355f, 0.0706853196f },
        { 0.193021238f, 0.179888025f },
        { 0.183555633f, 0.107847981f },
        { -0.127852455f, -0.110338815f },
    };
    for (bool isWorn : { false, true })
    {
        const auto out = goldenRun (isWorn);
        const auto& want = isWorn ? worn : plain;
        for (size_t k = 0; k < 15; ++k)
        {
            // Row k holds sample 3000 * (k + 1), so k = 14 reads 45000, inside the 48000 samples.
            // A step is 62.5 ms or 6.875 cycles of 110 Hz, so readings move through its phase. The
            // engine's delay is not taken off, so a changed latency shifts the figures too.
            const size_t i = 3000 * (k + 1);
            // The tolerance is absolute, about -94 dB re full scale, leaving room for rounding
            // only.
            EXPECT_NEAR (out.l[i], want[k][0], 2e-5f) << isWorn << " " << i;
            EXPECT_NEAR (out.r[i], want[k][1], 2e-5f) << isWorn << " " << i;
        }
    }
}
