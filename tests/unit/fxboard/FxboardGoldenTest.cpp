// A fixed setting's output at a few points, so that a rework of the board's inner loops can show
// it changed nothing: all seven effects on (the Octave with all three voices), driven by a chord.

#include "FxboardRig.h"

#include <gtest/gtest.h>

namespace
{
fxtest::Stereo goldenRun()
{
    fxtest::Rig rig;
    for (int i = fxboard::ocOnIndex; i <= fxboard::roOnIndex; ++i)
        rig[i] = 1.0f;
    rig[fxboard::ocSub2Index] = 40.0f;
    rig[fxboard::ocUpIndex] = 30.0f;
    rig[fxboard::roSpeedIndex] = 1.0f;
    rig[fxboard::phStagesIndex] = 2.0f;
    std::vector<float> in (48000);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double t = (double) i / 48000.0;
        in[i] = (float) (0.15 * std::sin (2.0 * fxtest::pi * 110.0 * t) + 0.1 * std::sin (2.0 * fxtest::pi * 1760.0 * t));
    }
    fxtest::Stereo st { in, in };
    for (auto& v : st.r)
        v *= 0.7f;
    return rig.run (st, 256);
}
} // namespace

TEST (FxboardGolden, FixedSettingStaysPut)
{
    // (left, right) at samples 3000, 6000, ... 45000.
    const float golden[][2] = {
        { -0.276044428f, 0.012046081f },
        { 0.0626155734f, 0.16927658f },
        { 0.0204390921f, 0.0341161303f },
        { -0.105869792f, -0.0548327491f },
        { 0.0730239153f, 0.170669794f },
        { -0.112747401f, -0.00900430325f },
        { 0.0408878475f, -0.0553918742f },
        { 0.127445564f, -0.0195621289f },
        { -0.11108195f, -0.0386962555f },
        { 0.126044989f, 0.0807856321f },
        { -0.051986035f, -0.103436463f },
        { -0.0305737685f, -0.0435049124f },
        { 0.111390196f, 0.182856098f },
        { -0.1952039f, -0.224227101f },
        { -0.0154215973f, 0.00366957881f },
    };
    const auto out = goldenRun();
    for (int k = 1; k <= 15; ++k)
    {
        EXPECT_NEAR (out.l[(size_t) (3000 * k)], golden[k - 1][0], 1e-5) << k;
        EXPECT_NEAR (out.r[(size_t) (3000 * k)], golden[k - 1][1], 1e-5) << k;
    }
}
