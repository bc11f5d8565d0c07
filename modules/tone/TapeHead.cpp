/*
 * Turns the head settings into coefficients: three biquads, a tilt and 63 symmetric taps. The taps
 * come from a target response at 32 frequencies, the head losses divided by the tape's own
 * measured droop, summed as cosines. Within that, clickFor has to fill click before droop reads
 * it, and fold has to follow each change to fir, since folded is a copy of its centre and upper
 * half.
 */
#include "TapeHead.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace tape
{

namespace
{
/** cos (2 pi j / 63) for one turn: the head filter's cos (2 pi k n / 63) repeats every 63 steps
    of k n, so these serve every tap (made while the library loads). */
const std::array<double, Head::taps> oneTurn = [] {
    std::array<double, Head::taps> c {};
    for (int j = 0; j < Head::taps; ++j)
        c[(size_t) j] = std::cos (2.0 * M_PI * j / 63.0);
    return c;
}();
} // namespace

// The two branches meet at 0 dB at 100 %. BIAS 50 gives 2.5 * 0.5 * 0.707, about +0.88 dB, and
// BIAS 150 gives -3 dB.
double biasTilt (double bias) noexcept
{
    const double u = bias / 100.0;
    if (u <= 1.0)
        return 2.5 * (1.0 - u) * std::sqrt (1.0 - u);
    return -6.0 * (u - 1.0);
}

void Head::clear() noexcept
{
    peak = dip = cut = ov::BiquadCoeffs {};
    tilt = First {};
    std::fill (std::begin (fir), std::end (fir), 0.0);
    fir[taps / 2] = 1.0;
    fold();
    std::fill (std::begin (click), std::end (click), 0.0);
}

void Head::fold() noexcept
{
    for (int t = 0; t <= taps / 2; ++t)
        folded[t] = ov::Pair {} + fir[taps / 2 + t];
}

double Head::loss (double f, double trim, const MachineSettings& m) noexcept
{
    if (f <= 0.0 || trim <= 0.0)
        return 1.0;
    const double lambda = m.um / f;
    const double xg = M_PI * m.gap * trim / lambda;
    const double ut = 2.0 * M_PI * m.thick * trim / lambda;
    // Sin (x) / x is 0 / 0 at zero, so tiny arguments take its limit of 1; the coating term below
    // does the same.
    const double gap = xg < 1e-4 ? 1.0 : std::abs (std::sin (xg) / xg);
    const double thick = ut < 1e-4 ? 1.0 : (1.0 - std::exp (-ut)) / ut;
    const double space = std::exp (-2.0 * M_PI * m.space * trim / lambda);
    return gap * thick * space;
}

void Head::clickFor (double A, const MachineSettings& m, const Curve& curve) noexcept
{
    std::fill (std::begin (click), std::end (click), 0.0);
    if (A <= 0.002)
    {
        // These are the weights endStep gives when M follows the field exactly: half the input at
        // the down move, all of it at the up move. They sum to 1.
        click[0] = 0.125;
        click[1] = 0.75;
        click[2] = 0.125;
        return;
    }
    setTape (scratch, m);
    // A goes in before clearTape, which runs its settling steps only when A is above zero.
    scratch.A = A;
    clearTape (scratch, &curve);
    const double rest = tapeStep (scratch, curve, 0.0);
    click[0] = (tapeStep (scratch, curve, 1e-4) - rest) / 1e-4;
    for (int j = 1; j < 12; ++j)
        click[j] = (tapeStep (scratch, curve, 0.0) - rest) / 1e-4;
}

double Head::droop (double f, double fsT) const noexcept
{
    const double w = 2.0 * M_PI * f / fsT;
    double re = 0.0, im = 0.0, dc = 0.0;
    for (int j = 0; j < 12; ++j)
    {
        re += click[j] * std::cos (w * j);
        im += click[j] * std::sin (w * j);
        dc += click[j];
    }
    // Dividing by the sum of the taps makes the droop 1 at DC. The clamp keeps design's division
    // by it between a gain of 0.8 and 2.
    return std::clamp (std::sqrt (re * re + im * im) / std::max (dc, 1e-9), 0.5, 1.25);
}

void Head::design (double bump, double high, double bias, int which, const MachineSettings& m, const Curve& curve,
                   double fs) noexcept
{
    if ((which & bumpPart) != 0)
    {
        const double g = m.bump * bump / 100.0;
        peak = peak2 (m.fb, 1.3, g, fs);
        dip = peak2 (0.5 * m.fb, 1.5, -0.45 * g, fs);
        cut = high2 (m.fhp, 1.0 / std::sqrt (2.0), fs);
    }
    if ((which & lossPart) != 0)
    {
        clickFor (biasAmp (m.acal, bias), m, curve);
        const double fsT = fs < 70000.0 ? 8.0 * fs : 4.0 * fs;
        double HD[32];
        for (int k = 0; k < 32; ++k)
        {
            const double f = k * fs / 63.0;
            HD[k] = loss (f, high / 100.0, m) / droop (f, fsT);
        }
        for (int n = 0; n < 32; ++n)
        {
            double s = HD[0];
            for (int k = 1; k < 32; ++k)
                s += 2.0 * HD[k] * oneTurn[(size_t) (k * n % taps)];
            fir[31 + n] = fir[31 - n] = s / 63.0;
        }
        fold();
    }
    if ((which & tiltPart) != 0)
        tilt = tilt1 (5000.0, biasTilt (bias), fs);
}

} // namespace tape
