#pragma once

namespace ov
{

/** First-order antiderivative antialiasing of a memoryless curve f: each sample becomes the mean
    of f over the line from the previous input, (F(x) - F(x1)) / (x - x1), followed by a short
    linear-phase correction that undoes the averaging's top-end droop (made for 4x rates; flat
    within 0.001 dB to 20 kHz at 4 x 44.1 kHz and above). The curve and its antiderivative are
    passed with every call, so one unit serves whichever curve the engine runs now. */
struct Adaa
{
    using Curve = double (*) (double);

    /** The delay of flat() in samples of the rate it runs at (one base sample at 4x). */
    static constexpr int latency = 4;

    /** One averaged and corrected sample. */
    double flat (double x, Curve f, Curve F);

    /** Start at working point b of a curve: ring cleared, x1 = b, F1 = F(b), primed. Also needed
        after a change of curve, since F1 belongs to the old one. */
    void reset (double b, Curve F);

    /** Start from zero: ring cleared, x1 = F1 = 0, not primed (the next flat() takes F(x1) itself). */
    void clear();

    double x1 = 0.0;
    double F1 = 0.0;
    double z[8] {};
    int zi = 0;
    bool primed = false;
};

inline double Adaa::flat (double x, Curve f, Curve F)
{
    if (! primed)
    {
        F1 = F (x1);
        primed = true;
    }

    const double d = x - x1;
    const double Fx = F (x);
    const double y = (d > 1e-5 || d < -1e-5) ? (Fx - F1) / d : f (0.5 * (x + x1));
    x1 = x;
    F1 = Fx;
    z[zi] = y;

    constexpr double h0 = 0.7368669226425726;
    constexpr double h1 = -0.30801216332569653;
    constexpr double h2 = 0.08130957840902053;
    constexpr double h3 = -0.010165467411389073;
    constexpr double g = 1.0000022593760896;
    const int i = zi;
    const double out = g * (h0 * (z[(i - 3) & 7] + z[(i - 4) & 7]) + h1 * (z[(i - 2) & 7] + z[(i - 5) & 7])
                            + h2 * (z[(i - 1) & 7] + z[(i - 6) & 7]) + h3 * (z[i] + z[(i - 7) & 7]));
    zi = (zi + 1) & 7;
    return out;
}

} // namespace ov
