// A fixed programme through every flavour, each at a drive that takes it to its deepest
// oversampling, with bias, tone and both cuts in use, and once through a flavour cross-fade:
// the output must stay what it was when these values were taken, so a faster curve, table or
// loop cannot quietly change the sound.

#include "SatGolden.h"
#include "SatRig.h"
#include "Signals.h"
#include "tone/SatCurves.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sat;
using sattest::Rig;

namespace
{
struct Case
{
    const char* name;
    int model;
    float drive;
    int switchTo; ///< flavour taken up half-way through, -1 for none
};

const Case cases[] = {
    { "Tape", modelTape, 30.0f, -1 },   { "Tube", modelTube, 30.0f, -1 },   { "Iron", modelIron, 30.0f, -1 },
    { "Diode", modelDiode, 30.0f, -1 }, { "Fold", modelFold, 31.0f, -1 }, { "TapeToFold", modelTape, 31.0f, modelFold },
};

/** A low note, an upper line and a little noise. */
std::vector<float> programme()
{
    const int n = goldenLength;
    auto x = testsig::sine (220.0, 48000.0, n, 0.5);
    const auto upper = testsig::sine (3100.0, 48000.0, n, 0.3);
    const auto hiss = testsig::noise (n, 0.05f, 3);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] += upper[(size_t) i] + hiss[(size_t) i];
    return x;
}
} // namespace

TEST (SatGolden, EveryFlavourKeepsItsSound)
{
    const auto in = programme();
    for (size_t c = 0; c < std::size (cases); ++c)
    {
        const Case& k = cases[c];
        Rig rig;
        rig.p[modelIndex] = (float) k.model;
        rig.p[driveIndex] = k.drive;
        rig.p[biasIndex] = 30.0f;
        rig.p[toneIndex] = 40.0f;
        rig.p[lowcutIndex] = 100.0f;
        rig.p[highcutIndex] = 8000.0f;
        std::vector<float> out;
        const int half = goldenLength / 2;
        const std::vector<float> first (in.begin(), in.begin() + half), second (in.begin() + half, in.end());
        out = rig.run (first, 100);
        if (k.switchTo >= 0)
            rig.p[modelIndex] = (float) k.switchTo;
        const auto rest = rig.run (second, 100);
        out.insert (out.end(), rest.begin(), rest.end());
        for (int s = 0; s < goldenPoints; ++s)
        {
            const int i = goldenFirst + s * goldenStride;
            EXPECT_NEAR (out[(size_t) i], goldenSat[c][s], 2e-6) << k.name << " sample " << i;
        }
    }
}
