// A fixed programme through every flavour, and once through changes of flavour, size and
// pre-delay while it plays: both outputs must stay what they were when these values were taken,
// so a faster loop cannot quietly change the sound.

#include "Signals.h"
#include "VerbGolden.h"
#include "VerbRig.h"

#include <gtest/gtest.h>

using namespace verb;
using verbtest::Rig;

namespace
{
struct Case
{
    const char* name;
    int flavour;
    int changeTo; ///< flavour taken up half-way through (with a new size and pre-delay), -1 for none
};

const Case cases[] = {
    { "Room", 0, -1 }, { "Hall", 1, -1 }, { "Chamber", 2, -1 }, { "Ambience", 3, -1 }, { "Plate", 4, -1 },
    { "HallToPlate", 1, 4 },
};
} // namespace

TEST (VerbGolden, EveryFlavourKeepsItsSound)
{
    // Noise on the left and a tone on the right for a quarter of a second, then their tails.
    const int n = goldenLength;
    auto inL = testsig::noise (n, 0.4f, 7);
    auto inR = testsig::sine (440.0, 48000.0, n, 0.3);
    for (int i = 12000; i < n; ++i)
        inL[(size_t) i] = inR[(size_t) i] = 0.0f;

    for (size_t c = 0; c < std::size (cases); ++c)
    {
        const Case& k = cases[c];
        Rig rig;
        rig.p[flavourIndex] = (float) k.flavour;
        rig.p[decayIndex] = 1.5f;
        rig.p[widthIndex] = 60.0f;
        rig.p[modIndex] = 80.0f;
        rig.p[dampingIndex] = 60.0f;
        rig.p[bassIndex] = 1.6f;
        rig.p[lowcutIndex] = 150.0f;
        rig.p[highcutIndex] = 9000.0f;
        rig.p[mixIndex] = 100.0f;

        std::vector<float> outL, outR, restL, restR;
        const int half = n / 2;
        rig.run ({ inL.begin(), inL.begin() + half }, { inR.begin(), inR.begin() + half }, outL, outR, 100);
        if (k.changeTo >= 0)
        {
            rig.p[flavourIndex] = (float) k.changeTo;
            rig.p[sizeIndex] = 80.0f;
            rig.p[predelayIndex] = 60.0f;
        }
        rig.run ({ inL.begin() + half, inL.end() }, { inR.begin() + half, inR.end() }, restL, restR, 100);
        outL.insert (outL.end(), restL.begin(), restL.end());
        outR.insert (outR.end(), restR.begin(), restR.end());

        for (int s = 0; s < goldenPoints; ++s)
        {
            const int i = goldenFirst + s * goldenStride;
            EXPECT_NEAR (outL[(size_t) i], goldenVerb[c][2 * s], 1e-6) << k.name << " left sample " << i;
            EXPECT_NEAR (outR[(size_t) i], goldenVerb[c][2 * s + 1], 1e-6) << k.name << " right sample " << i;
        }
    }
}

TEST (VerbGolden, SteadySettingsSoundTheSameInAnyBlockSize)
{
    // Without modulation nothing glides after the first chunk, so the way the host cuts the
    // audio into blocks must not show in the output: at 44.1 kHz the Ambience's shortest
    // all-pass (95 samples) is shorter than a 128-sample chunk and longer than a 64-sample one,
    // so the two runs take both ways through the diffusion.
    const int n = 44100;
    const auto inL = testsig::noise (n, 0.4f, 9);
    const auto inR = testsig::noise (n, 0.4f, 10);
    std::vector<float> out[3][2];
    const int blocks[3] = { 64, 128, 441 };
    for (int k = 0; k < 3; ++k)
    {
        Rig rig (false, 44100.0);
        rig.p[flavourIndex] = 3.0f;
        rig.p[modIndex] = 0.0f;
        rig.p[mixIndex] = 100.0f;
        rig.p[predelayIndex] = 0.0f; // the earliest reflections then fall inside one chunk
        rig.run (inL, inR, out[k][0], out[k][1], blocks[k]);
    }
    for (int k = 1; k < 3; ++k)
        for (int c = 0; c < 2; ++c)
        {
            double worst = 0.0;
            for (int i = 0; i < n; ++i)
                worst = std::max (worst, (double) std::abs (out[k][c][(size_t) i] - out[0][c][(size_t) i]));
            EXPECT_LT (worst, 1e-6) << "block " << blocks[k] << " channel " << c;
        }
}
