#include "dynamics/DeessDesign.h"

#include <gtest/gtest.h>

#include <cmath>

// The band edges, the crossover and the bell for a few settings, and the detector's band read
// at its own middle: exactly 0 dB, so a sine there reads its own level.
TEST (DeessDesign, EdgesBellAndTheBandsMiddle)
{
    struct Case
    {
        double f, w, fs, lower, upper, q;
    };
    const Case cases[] = {
        { 6500.0, 1.2, 48000.0, 4288.4, 9852.2, 1.168 },
        { 12000.0, 3.0, 48000.0, 4242.6, 20000.0, 0.404 }, // the upper edge is held to 20 kHz
        { 2000.0, 0.3, 44100.0, 1802.5, 2219.1, 4.800 },
        { 12000.0, 1.2, 22050.0, 7917.0, 18188.6, 1.168 }, // the middle beyond 0.45 fs is read at 0.45 fs
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (deess::Design::lowerEdge (c.f, c.w), c.lower, 0.1) << c.f << " " << c.w;
        EXPECT_NEAR (deess::Design::upperEdge (c.f, c.w), c.upper, 0.1) << c.f << " " << c.w;
        EXPECT_NEAR (deess::Design::bellQ (c.w), c.q, 1e-3) << c.w;

        const auto d = deess::Design::make (c.f, c.w, c.fs);
        const double fm = std::min (c.f, 0.45 * c.fs);
        using C = ov::BiquadCoeffs;
        const double middle = C::magnitude (d.h1, fm, c.fs) * C::magnitude (d.h2, fm, c.fs) * C::magnitude (d.lp, fm, c.fs);
        EXPECT_NEAR (middle * d.norm, 1.0, 1e-12) << c.f;
        // The bell is a band-pass of unit peak at the frequency; the crossover's halves sum flat.
        if (c.f < 0.45 * c.fs)
        {
            EXPECT_NEAR (C::magnitude (d.bp, c.f, c.fs), 1.0, 1e-9) << c.f;
        }
        for (double f : { 100.0, c.lower, 3.0 * c.lower })
        {
            const double lo = C::magnitude (d.lo, f, c.fs), hi = C::magnitude (d.hi, f, c.fs);
            EXPECT_NEAR (lo * lo + hi * hi, 1.0, 1e-9) << f; // squared Butterworth halves, in phase
        }
    }
}
