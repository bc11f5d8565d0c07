#include "DefaultRack.h"
#include "DeessRig.h"

// The de-esser in the product's rack on its strip controls (Split band, Relative): a sibilant
// band of noise over a low tone is taken down above the crossover while the low tone passes,
// the rack's latency includes its 2 ms look-ahead, and its report carries its keys.
TEST (DeessRack, RunsInTheRack)
{
    brm::Engine rack (48000.0, 512, 2, { "deess" });
    rack.prepare (48000.0, 512, 2);
    racktest::RackParams p;
    ASSERT_EQ ((int) p.values.size(), rack.parameterCount());
    p["deess_range"] = 12.0f;
    rack.update (p.values.data());
    racktest::expectRunning (rack, { "deess" });
    EXPECT_EQ (rack.totalLatency(), 96);

    // Noise band-limited to 6 .. 8 kHz by a sum of sines with random phases, at about -12 dBFS
    // RMS, over a 200 Hz tone at -12 dBFS.
    const int n = 48000;
    std::vector<float> sib ((size_t) n, 0.0f), in ((size_t) n);
    std::mt19937 rng (4);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * deesstest::pi);
    for (double f = 6000.0; f <= 8000.0; f += 50.0)
    {
        const double ph = phase (rng);
        for (int i = 0; i < n; ++i)
            sib[(size_t) i] += (float) std::sin (2.0 * deesstest::pi * f * i / 48000.0 + ph);
    }
    const double scale = deesstest::fromDb (-12.0) / testsig::rms (sib.data(), n);
    const auto tone = deesstest::tones (48000.0, n, { { 200.0, deesstest::fromDb (-12.0) } });
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = (float) (sib[(size_t) i] * scale) + tone[(size_t) i];

    const auto run = racktest::runRack (rack, p, in);
    const double low = deesstest::amplitudeAt (run.left, 24000, 24000, 200.0, 48000.0);
    EXPECT_NEAR (deesstest::dB (low / deesstest::fromDb (-12.0)), 0.0, 0.05);
    double sibOut = 0.0;
    for (double f = 6000.0; f <= 8000.0; f += 50.0)
    {
        const double a = deesstest::amplitudeAt (run.left, 24000, 24000, f, 48000.0);
        sibOut += a * a / 2.0;
    }
    EXPECT_LT (deesstest::dB (std::sqrt (sibOut)) - (-12.0), -8.0);

    const auto d = racktest::reportOf (rack)["mods"]["deess"];
    ASSERT_TRUE (d.isObject());
    for (const char* key : { "latency", "reduction", "det", "redL", "redR", "spec" })
        EXPECT_TRUE (d.hasProperty (key)) << key;
    EXPECT_EQ ((int) d["latency"], 96);
    EXPECT_GT ((double) d["reduction"], 8.0);
    EXPECT_NEAR ((double) d["redL"], (double) d["redR"], 1e-6);

    // Module messages reach it through the rack: listening to the band leaves the low tone out.
    rack.message (juce::JSON::parse (R"({"cmd":"mod","id":"deess","v":{"type":"set","k":"listen","v":"band"}})"));
    const auto band = racktest::runRack (rack, p, std::vector<float> (in.begin(), in.begin() + 24000));
    EXPECT_LT (deesstest::amplitudeAt (band.left, 12000, 12000, 200.0, 48000.0), deesstest::fromDb (-80.0));
}
