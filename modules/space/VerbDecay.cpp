#include "VerbDecay.h"

#include <algorithm>
#include <cmath>

namespace verb
{

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double floorLn = -14.0; // a trip never takes more than about 120 dB off

double tan2 (double f, double fs)
{
    const double t = std::tan (pi * std::min (f, 0.49 * fs) / fs);
    return t * t;
}
} // namespace

ShelfPlan ShelfPlan::make (double fHi, double fLo, double fs)
{
    ShelfPlan p;
    p.tH2 = tan2 (fHi, fs);
    p.tL2 = tan2 (fLo, fs);
    p.tH = std::sqrt (p.tH2);
    p.tL = std::sqrt (p.tL2);
    p.x1 = tan2 (1000.0, fs);
    p.xT = tan2 (std::min (20000.0, 0.45 * fs), fs);
    p.xB = tan2 (20.0, fs);
    p.xa = tan2 (150.0, fs);
    p.xb = tan2 (400.0, fs);
    p.xc = tan2 (2000.0, fs);
    p.sT = p.xT * p.xT / (p.xT * p.xT + p.tH2 * p.tH2);
    p.sB = p.tL2 * p.tL2 / (p.xB * p.xB + p.tL2 * p.tL2);
    return p;
}

double lnAt (const Amounts& m, const ShelfPlan& plan, double x2)
{
    const double x4 = x2 * x2;
    const double tH4 = plan.tH2 * plan.tH2;
    const double tL4 = plan.tL2 * plan.tL2;
    const double G = std::exp (m.m1);
    const double H = std::exp (m.m2);
    // The 0.5 turns squared magnitudes into gains; three equal high sections approach 3 x m1 far
    // above their corner.
    return m.m0 + 3.0 * 0.5 * std::log ((G * G * x4 + G * tH4) / (x4 + G * tH4))
           + 2.0 * 0.5 * std::log ((x4 + H * tL4) / (x4 + tL4 / H));
}

double lnAtNyquist (const Amounts& m)
{
    return m.m0 + 3.0 * m.m1;
}

Amounts coefs (double L, double fs, double rt, double hr, double bass, const ShelfPlan& plan, bool hold)
{
    if (hold)
        return {};

    const double e = -std::log (1000.0) * L / fs;
    const double w1 = std::max (floorLn, e / rt);
    const double wT = std::max (floorLn, e / (rt * hr));
    const double wB = std::max (floorLn, e / (rt * bass));

    Amounts m;
    m.m0 = w1;
    m.m1 = (wT - w1) / 3.0;
    m.m2 = (wB - w1) / 2.0;
    for (int round = 0; round < 8; ++round)
    {
        m.m1 = std::clamp (m.m1 + (wT - lnAt (m, plan, plan.xT)) / (3.0 * plan.sT), -6.0, 2.0);
        m.m2 = std::clamp (m.m2 + (wB - lnAt (m, plan, plan.xB)) / (2.0 * plan.sB), -8.0, 4.0);
        m.m0 += w1 - lnAt (m, plan, plan.x1);
    }

    // A high shelf whose corner lies above the top of the band hardly reaches the top, and the rounds
    // can drive its depth up to a boost; at Nyquist, where the shelf gives its whole depth, the loop
    // would then gain on every trip. Such a line keeps the first estimate of the depth and takes its
    // gain again at 1 kHz.
    if (lnAtNyquist (m) > e / 60.0)
    {
        m.m1 = (wT - w1) / 3.0;
        m.m0 += w1 - lnAt (m, plan, plan.x1);
    }

    const double worst = std::max ({ lnAt (m, plan, plan.xB), lnAt (m, plan, plan.xa), lnAt (m, plan, plan.xb),
                                     lnAt (m, plan, plan.x1), lnAt (m, plan, plan.xc), lnAt (m, plan, plan.xT),
                                     lnAtNyquist (m) });
    if (worst > e / 60.0)
        m.m0 -= worst - e / 60.0;
    return m;
}

} // namespace verb
