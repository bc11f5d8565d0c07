// Both section designs, measured with sines against the analog prototypes they are the bilinear
// transform of: H(s) at s = j tan(pi f / fs) / tan(pi f0 / fs).

#include "DspMeasure.h"
#include "dsp/OvBiquad.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <random>

using namespace dsptest;

namespace
{

using cd = std::complex<double>;

/** The analog prototype of each response type (types of ov::Biquad), at normalised s. */
double prototypeDb (int type, double f0, double f, double fs, double Q, double gainDb)
{
    // The bilinear transform maps the digital frequency f to tan(pi f / fs), so dividing by the
    // same warp of f0 puts s at exactly j when f equals f0, whatever fs is. There s * s is -1 and
    // den is j / Q, so the low-pass magnitude at f0 is simply Q.
    const cd s (0.0, std::tan (pi * f / fs) / std::tan (pi * f0 / fs));
    // A is the square root of the linear gain, since the shelves and the peak each apply it twice.
    // At +12 dB A is about 1.995, and the peak at s = j gives (A / Q) / (1 / (A Q)) = A * A, about
    // 3.98.
    const double A = std::pow (10.0, gainDb / 40.0);
    const cd den = s * s + s / Q + 1.0;
    cd h;
    switch (type)
    {
        case ov::Biquad::lowPass:  h = 1.0 / den; break;
        case ov::Biquad::highPass: h = s * s / den; break;
        case ov::Biquad::bandPass: h = (s / Q) / den; break;
        case ov::Biquad::notch:    h = (s * s + 1.0) / den; break;
        case ov::Biquad::allPass:  h = (s * s - s / Q + 1.0) / den; break;
        case ov::Biquad::lowShelf:
            // As s goes to 0 this tends to A * A, the full gain, and for large s to 1. At s = j
            // the two brackets have equal magnitude, leaving A, so a -6 dB shelf stands at -3 dB
            // at f0. The high shelf below mirrors this.
            h = A * (s * s + std::sqrt (A) / Q * s + A) / (A * s * s + std::sqrt (A) / Q * s + 1.0);
            break;
        case ov::Biquad::highShelf:
            h = A * (A * s * s + std::sqrt (A) / Q * s + 1.0) / (s * s + std::sqrt (A) / Q * s + A);
            break;
        // The peak shares the default with any number outside the listed types, which is what the
        // type 9 row relies on.
        default: h = (s * s + s * A / Q + 1.0) / (s * s + s / (A * Q) + 1.0); break;
    }
    return toDb (std::abs (h));
}

// The comparison is inclusive, so a tolerance of 0.0 asks for exact equality. A NaN coefficient on
// either side fails every comparison it enters, so broken sections never count as the same.
bool sameCoeffs (const ov::BiquadCoeffs& a, const ov::BiquadCoeffs& b, double tol)
{
    return std::abs (a.b0 - b.b0) <= tol && std::abs (a.b1 - b.b1) <= tol && std::abs (a.b2 - b.b2) <= tol
        && std::abs (a.a1 - b.a1) <= tol && std::abs (a.a2 - b.a2) <= tol;
}

constexpr double fs = 48000.0;
constexpr double butterQ = 0.70710678118654752;
// The same Q in dB, about -3.0103, because ov::Biquad::design takes the low-pass and high-pass Q
// in that unit while ov::biquad takes the plain ratio.
const double butterQDb = 20.0 * std::log10 (butterQ);

} // namespace

TEST (DspBiquad, DesignsMatchTheAnalogPrototypeAtProbeFrequencies)
{
    struct Row
    {
        const char* what;
        bool eqDesign; // ov::Biquad::design, else biquad
        int type;      // for biquad: 0, 1, 2 or 3 (high shelf); the prototype uses ov::Biquad's numbering
        double f0, q, gainDb, probe;
    };
    // The unit of q depends on the row: dB for low-pass and high-pass through design, a plain
    // ratio elsewhere. The design shelves pass 0 and are compared with a Butterworth shelf.
    const Row rows[] = {
        { "biquad low-pass at f0", false, 0, 1000, butterQ, 0, 1000 },
        { "biquad low-pass below", false, 0, 1000, butterQ, 0, 200 },
        { "biquad low-pass above", false, 0, 1000, butterQ, 0, 8000 },
        { "biquad low-pass q 2", false, 0, 3000, 2.0, 0, 3000 },
        { "biquad high-pass", false, 1, 500, 1.306563, 0, 150 },
        { "biquad band-pass at f0", false, 2, 2000, 1.5, 0, 2000 },
        { "biquad band-pass off", false, 2, 2000, 1.5, 0, 6000 },
        { "biquad high shelf +6 above", false, 3, 4000, butterQ, 6, 20000 },
        { "biquad high shelf +6 at f0", false, 3, 4000, butterQ, 6, 4000 },
        { "biquad high shelf -9 q 2", false, 3, 2000, 2.0, -9, 3000 },
        { "design low-pass at f0", true, 0, 1000, butterQDb, 0, 1000 },
        { "design low-pass 20 Hz", true, 0, 20, butterQDb, 0, 40 },
        { "design low-pass 22 kHz", true, 0, 22000, butterQDb, 0, 10000 },
        { "design high-pass +6 dB Q", true, 1, 300, 6.0, 0, 300 },
        { "design band-pass", true, 2, 700, 0.8, 0, 1400 },
        { "design notch off", true, 3, 1000, 2.0, 0, 1400 },
        { "design all-pass", true, 4, 1000, 0.7, 0, 3000 },
        { "design peak +12 at f0", true, 5, 2500, 1.0, 12, 2500 },
        { "design peak -8 off", true, 5, 2500, 3.0, -8, 2800 },
        { "design type 9 is a peak", true, 9, 2500, 1.0, 12, 2500 },
        { "design low shelf +10 low", true, 6, 200, 0, 10, 20 },
        { "design low shelf -6 at f0", true, 6, 200, 0, -6, 200 },
        { "design high shelf +8 high", true, 7, 6000, 0, 8, 20000 },
        { "design high shelf -4 mid", true, 7, 6000, 0, -4, 5000 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        ov::BiquadCoeffs c;
        // The row is translated into the prototype's terms: one type numbering and Q as a ratio,
        // whichever design made the coefficients.
        int protoType = r.type;
        double Q = r.q;
        if (r.eqDesign)
        {
            c = ov::Biquad::design (r.type, r.f0, fs, r.q, r.gainDb);
            // Types 0 and 1 are low-pass and high-pass. The 6.0 of the high-pass row becomes a Q
            // of about 1.995, so at f0 the expected level is +6 dB.
            if (r.type <= 1)
                Q = std::pow (10.0, r.q / 20.0);
            if (r.type == 6 || r.type == 7)
                Q = butterQ;
        }
        else
        {
            c = ov::biquad (r.type, r.f0, r.q, fs, r.gainDb);
            // Type 3 is the high shelf in ov::biquad but the notch in ov::Biquad, so it must be
            // renumbered. Types 0 to 2 mean the same in both.
            if (r.type == 3)
                protoType = ov::Biquad::highShelf;
        }
        const double expected = prototypeDb (protoType, r.f0, r.probe, fs, Q, r.gainDb);
        // This check runs a sine through the difference equation and measures its second half, so
        // some start-up transient and rounding remain. The check below evaluates the response
        // directly and can be held a thousand times tighter.
        EXPECT_NEAR (sectionGainDb (c, r.probe, fs), expected, 1e-6);
        EXPECT_NEAR (toDb (ov::BiquadCoeffs::magnitude (c, r.probe, fs)), expected, 1e-9);
    }
}

TEST (DspBiquad, ButterworthLowPassIsDown3dBAtItsFrequencyInBothDesigns)
{
    for (double f : { 100.0, 1000.0, 12000.0 })
    {
        // The two designs take their arguments in different orders: Q before the sample rate here,
        // the sample rate before Q in design. Swapping them would still compile, as all are
        // doubles.
        EXPECT_NEAR (sectionGainDb (ov::biquad (ov::biquadLowPass, f, butterQ, fs), f, fs), -3.0103, 1e-4) << f;
        EXPECT_NEAR (sectionGainDb (ov::Biquad::design (ov::Biquad::lowPass, f, fs, butterQDb), f, fs), -3.0103, 1e-4)
            << f;
    }
    // The notch takes its frequency out completely.
    EXPECT_LT (sectionGainDb (ov::Biquad::design (ov::Biquad::notch, 1000, fs, 2.0), 1000, fs), -100.0);
}

TEST (DspBiquad, FrequencyAndQAreHeldToTheirRanges)
{
    struct Row
    {
        const char* what;
        // Deferred calls let one table hold both designs with their different signatures. Each row
        // pairs an out-of-range request with the in-range request it must equal.
        std::function<ov::BiquadCoeffs()> asked, held;
    };
    // The upper limits scale with the sample rate: 0.45 * 48000 = 21600 for biquad and 0.495 *
    // 48000 = 23760 for design. The q of 0 in the design low-pass row is 0 dB, a Q of 1, so only
    // its frequency is held; for the peak it is a ratio that would otherwise be divided by.
    const Row rows[] = {
        { "biquad 30 kHz at 48 kHz -> 21.6 kHz", [] { return ov::biquad (0, 30000, 0.7, 48000); },
          [] { return ov::biquad (0, 21600, 0.7, 48000); } },
        { "biquad 2 Hz -> 5 Hz", [] { return ov::biquad (1, 2, 0.7, 48000); }, [] { return ov::biquad (1, 5, 0.7, 48000); } },
        { "biquad q 0.01 -> 0.05", [] { return ov::biquad (2, 1000, 0.01, 48000); },
          [] { return ov::biquad (2, 1000, 0.05, 48000); } },
        { "biquad shelf q 0 -> 0.05", [] { return ov::biquad (3, 1000, 0.0, 48000, 6); },
          [] { return ov::biquad (3, 1000, 0.05, 48000, 6); } },
        { "design 0.5 Hz -> 1 Hz", [] { return ov::Biquad::design (0, 0.5, 48000, 0); },
          [] { return ov::Biquad::design (0, 1, 48000, 0); } },
        { "design 30 kHz at 48 kHz -> 23.76 kHz", [] { return ov::Biquad::design (5, 30000, 48000, 1, 6); },
          [] { return ov::Biquad::design (5, 23760, 48000, 1, 6); } },
        { "design peak q 0 -> 1e-4", [] { return ov::Biquad::design (5, 1000, 48000, 0, 6); },
          [] { return ov::Biquad::design (5, 1000, 48000, 1e-4, 6); } },
    };
    // Zero tolerance works because a held value must give the very same coefficients as asking for
    // the limit itself.
    for (const auto& r : rows)
        EXPECT_TRUE (sameCoeffs (r.asked(), r.held(), 0.0)) << r.what;

    // The held designs are real filters: the band-pass at q 0.05 is very wide but still peaks at 0 dB.
    EXPECT_NEAR (sectionGainDb (ov::biquad (2, 1000, 0.01, 48000), 1000, 48000), 0.0, 1e-6);
    // Negative frequencies fall to the floor rather than making a broken section.
    EXPECT_TRUE (sameCoeffs (ov::biquad (0, -100, 0.7, 48000), ov::biquad (0, 5, 0.7, 48000), 0.0));
    EXPECT_TRUE (sameCoeffs (ov::Biquad::design (0, -100, 48000, 0), ov::Biquad::design (0, 1, 48000, 0), 0.0));
}

// At 0 dB A is 1, so numerator and denominator become the same polynomial and the section must
// pass its input unchanged.
TEST (DspBiquad, ZeroGainPeaksAndShelvesAreFlat)
{
    const std::pair<const char*, ov::BiquadCoeffs> rows[] = {
        { "design peak", ov::Biquad::design (ov::Biquad::peak, 1000, fs, 2.0, 0.0) },
        { "design low shelf", ov::Biquad::design (ov::Biquad::lowShelf, 150, fs, 0.0, 0.0) },
        { "design high shelf", ov::Biquad::design (ov::Biquad::highShelf, 8000, fs, 0.0, 0.0) },
        { "design type 12", ov::Biquad::design (12, 300, fs, 0.5, 0.0) },
        { "biquad high shelf", ov::biquad (ov::biquadHighShelf, 5000, 1.2, fs, 0.0) },
    };

    // The fixed seed keeps runs repeatable. The generator carries on from row to row, so each
    // section gets different noise.
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    for (const auto& [what, c] : rows)
    {
        SCOPED_TRACE (what);
        // With b1 = a1, b2 = a2 and b0 = 1 the transfer function is exactly 1, although the poles
        // are still there and are cancelled by the zeros.
        EXPECT_NEAR (c.b1, c.a1, 1e-15);
        EXPECT_NEAR (c.b2, c.a2, 1e-15);
        EXPECT_NEAR (c.b0, 1.0, 1e-15);
        Section s { c };
        double worst = 0.0;
        for (int n = 0; n < 20000; ++n)
        {
            const double x = dist (rng);
            worst = std::max (worst, std::abs (s.run (x) - x));
        }
        // Wider than the coefficient tolerance because tiny mismatches and rounding are fed back
        // through the poles, which lie close to the unit circle for the 150 Hz shelf.
        EXPECT_LT (worst, 1e-12);
    }
}

TEST (DspBiquad, FrameHighShelfAtButterworthQEqualsTheEqHighShelf)
{
    // These frequencies lie inside the ranges of both designs, so neither one is held and the
    // formulas themselves are compared.
    for (double f : { 80.0, 1500.0, 9000.0, 19000.0 })
        for (double g : { -18.0, -3.0, 4.5, 15.0 })
        {
            const auto a = ov::biquad (ov::biquadHighShelf, f, butterQ, fs, g);
            const auto b = ov::Biquad::design (ov::Biquad::highShelf, f, fs, 0.0, g);
            EXPECT_TRUE (sameCoeffs (a, b, 1e-12)) << f << " Hz, " << g << " dB";
            EXPECT_NEAR (sectionGainDb (a, 20000, fs), sectionGainDb (b, 20000, fs), 1e-9);
        }
}
