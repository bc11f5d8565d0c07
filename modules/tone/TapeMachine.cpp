/*
 * Turns the speed, machine and standard choices into the numbers that drive the tape and head.
 * machineCode packs the choices into one integer; machineSettings unpacks it, lets settingsOf
 * combine a machine row with the per-speed tables, then fills in g0 from that machine's curve.
 */
#include "TapeMachine.h"

#include "TapeCurve.h"
#include "TapeLayout.h"

#include <algorithm>
#include <cmath>

namespace tape
{

namespace
{
struct Row
{
    int div;
    double q, k, c, al, acal, href, ev, fb15, bump, hp, hpMax, gap, space, thick, hiss, wow, flut;
};

// Values are matched to Row's fields by position, so a new field needs a value at the same place
// in all four rows.
constexpr Row machines[4] = {
    { 1, 0.5, 0.6, 0.15, 0.03, 0.45, 0.3, 0.0, 55.0, 1.5, 0.26, 40.0, 3.0, 0.35, 1.2, -83.0, 0.03, 0.02 },      // Studio
    { 1, 0.4, 0.5, 0.2, 0.03, 0.45, 0.24, 0.0, 45.0, 1.0, 0.26, 40.0, 2.0, 0.2, 0.7, -88.0, 0.02, 0.015 },     // Master
    { 1, 0.25, 0.7, 0.12, 0.03, 0.45, 0.36, 0.085, 65.0, 2.6, 0.3, 35.0, 5.0, 0.5, 1.8, -76.0, 0.06, 0.04 },   // Tube
    { 4, 0.8, 0.8, 0.1, 0.03, 0.5, 0.42, 0.03, 360.0, 2.0, 0.7, 34.0, 1.2, 0.08, 0.25, -66.0, 0.25, 0.15 },    // Cassette
};

constexpr double ipsShown[3] = { 7.5, 15.0, 30.0 };
constexpr double wowRate[3] = { 0.55, 1.1, 2.0 };
constexpr double flutterRate[3] = { 6.0, 8.5, 12.0 };
constexpr double scrapeCentre[3] = { 2400.0, 3400.0, 4800.0 };
constexpr double depth[3] = { 1.4, 1.0, 0.75 };
constexpr double hissOffset[3] = { 3.0, 0.0, -2.0 };
constexpr double reelTurn[3] = { 1.1, 0.55, 0.275 };

} // namespace

int machineCode (const float* p)
{
    // A speed that is not finite falls back to 15 ips, and such a standard to NAB.
    const int si = std::isfinite (p[speedIndex]) ? ov::choiceOf (p[speedIndex], 2) : 1;
    const int standard = std::isfinite (p[eqIndex]) && std::lround (p[eqIndex]) == 1 ? 1 : 0;
    return si + 3 * ov::choiceOf (p[machineIndex], 3) + 12 * standard;
}

MachineSettings machineSettings (const float* p)
{
    const int c = machineCode (p);
    // Undoes the packing: code 17 gives speed 17 % 3 = 2, machine 5 % 4 = 1 and standard 1.
    MachineSettings s = settingsOf (c % 3, c / 3 % 4, c / 12);
    s.g0 = curveOf (s.mi).g0;
    return s;
}

MachineSettings settingsOf (int si, int mi, int standard)
{
    MachineSettings s;
    s.si = si;
    s.mi = mi;
    s.standard = standard;
    const Row& m = machines[s.mi];

    s.div = m.div;
    // The cassette's divisor of 4 turns a shown 15 ips into a real 3.75, and all that follows from
    // s.ips uses the real speed.
    s.ips = ipsShown[s.si] / m.div;
    s.um = s.ips * 25400.0;

    if (m.div > 1)
    {
        s.tau = s.standard == 1 ? 70.0 : 120.0;
        s.lf = 1;
    }
    else if (s.ips > 20.0)
    {
        // At 30 ips both standards share this time constant, so this test comes before the one on
        // the standard.
        s.tau = 17.5;
        s.lf = 0;
    }
    else if (s.standard == 1)
    {
        s.tau = s.ips > 10.0 ? 35.0 : 70.0;
        s.lf = 0;
    }
    else
    {
        s.tau = 50.0;
        s.lf = 1;
    }

    s.fz = 1.0e6 / (2.0 * M_PI * s.tau);
    // Slower tape gets more lift: 3 dB at 30 ips, 5.7 at 15, 11.1 at 3.75.
    s.lift = std::clamp (3.0 + 2.7 * std::log2 (30.0 / s.ips), 3.0, 14.0);
    s.fp = s.fz * std::pow (10.0, s.lift / 20.0);

    s.fb = m.fb15 * s.ips / 15.0;
    s.bump = m.bump;
    s.fhp = m.hp * s.fb;
    if (s.fhp < 5.0)
        s.fhp = 5.0;
    // A cassette shown at 15 ips has fb = 90, so 0.7 * 90 = 63 is held to 34.
    s.fhp = std::min (s.fhp, m.hpMax);

    s.gap = m.gap;
    s.space = m.space;
    s.thick = m.thick;
    s.hiss = m.hiss + hissOffset[s.si];
    s.wow = m.wow * depth[s.si] / 100.0;
    s.flut = m.flut * depth[s.si] / 100.0;
    s.fw = wowRate[s.si];
    s.ff = flutterRate[s.si];
    s.fsc = scrapeCentre[s.si];
    s.mains = s.standard == 1 ? 50.0 : 60.0;
    s.print = reelTurn[s.si];

    s.k = m.k;
    s.c = m.c;
    s.al = m.al;
    s.acal = m.acal;
    s.href = m.href;
    s.ev = m.ev;
    s.q = m.q;
    s.g0 = 1.0;
    return s;
}

} // namespace tape
