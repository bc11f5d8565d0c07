// The head filter this processor runs against the plain build, bit for bit, on a designed head and
// music-like input, over sub-chunks of every kind of length; and the plain build's impulse
// response against the head's own taps.

#include "tone/TapeCurve.h"
#include "tone/TapeHead.h"
#include "tone/TapeHeadFir.h"
#include "tone/TapeMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
using tape::HeadFirRun;

struct FirOut
{
    std::vector<double> L, R;
};

FirOut runWith (tape::HeadFirPass pass, const tape::Head& head, const std::vector<ov::Pair>& x, const std::vector<double>& g)
{
    const int m = (int) g.size();
    FirOut out { std::vector<double> ((size_t) m, -7.0), std::vector<double> ((size_t) m, -7.0) };
    pass (HeadFirRun { head.folded, x.data(), g.data(), out.L.data(), out.R.data() }, m);
    return out;
}

tape::Head designedHead (double bump, double high)
{
    tape::Head head;
    head.design (bump, high, 100.0, tape::Head::allParts, tape::settingsOf (0, 0, 0), tape::curveOf (0), 48000.0);
    return head;
}
} // namespace

TEST (TapeHeadFir, TheFastBuildFiltersTheSameBitsAsThePlainOne)
{
    const tape::Head heads[] = { designedHead (100.0, 100.0), designedHead (0.0, 200.0) };
    std::mt19937 rng (11);
    std::normal_distribution<double> noise (0.0, 0.3);
    for (const auto& head : heads)
        for (int m : { 64, 63, 2, 1, 17, 32 })
        {
            SCOPED_TRACE (m);
            // Brown-ish noise on the left, louder white noise on the right, history included.
            std::vector<ov::Pair> x ((size_t) (HeadFirRun::firHistory + m));
            double walk = 0.0;
            for (auto& v : x)
            {
                walk = 0.97 * walk + noise (rng);
                v = ov::Pair { walk, 3.0 * noise (rng) };
            }
            std::vector<double> g ((size_t) m);
            for (auto& v : g)
                v = 1.0 + 0.1 * noise (rng);
            const FirOut plain = runWith (tape::headFirAnywhere, head, x, g);
            const FirOut fast = runWith (tape::headFir, head, x, g);
            EXPECT_EQ (0, std::memcmp (plain.L.data(), fast.L.data(), sizeof (double) * (size_t) m));
            EXPECT_EQ (0, std::memcmp (plain.R.data(), fast.R.data(), sizeof (double) * (size_t) m));
            EXPECT_NE (-7.0, fast.L.back());
            EXPECT_NE (-7.0, fast.R.back());
        }
}

TEST (TapeHeadFir, AnImpulseComesOutAsTheHeadsTaps)
{
    const tape::Head head = designedHead (100.0, 100.0);
    constexpr int m = 64;
    // The left impulse arrives with the sub-chunk's first sample, the right one (half as loud)
    // a sample later; the fade scales each output sample.
    std::vector<ov::Pair> x ((size_t) (HeadFirRun::firHistory + m), ov::Pair {});
    x[HeadFirRun::firHistory][0] = 1.0;
    x[HeadFirRun::firHistory + 1][1] = 0.5;
    std::vector<double> g ((size_t) m);
    for (int i = 0; i < m; ++i)
        g[(size_t) i] = 1.0 - 0.01 * i;
    for (tape::HeadFirPass pass : { tape::HeadFirPass (tape::headFirAnywhere), tape::headFir })
    {
        const FirOut out = runWith (pass, head, x, g);
        for (int i = 0; i < m; ++i)
        {
            const double left = i < tape::Head::taps ? head.fir[i] : 0.0;
            const double right = i >= 1 && i <= tape::Head::taps ? 0.5 * head.fir[i - 1] : 0.0;
            EXPECT_DOUBLE_EQ (left * g[(size_t) i], out.L[(size_t) i]) << i;
            EXPECT_DOUBLE_EQ (right * g[(size_t) i], out.R[(size_t) i]) << i;
        }
    }
}
