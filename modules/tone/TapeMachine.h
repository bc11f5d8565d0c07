#pragma once

namespace tape
{

/** What speed, machine and standard decide, worked out from the parameters. */
struct MachineSettings
{
    int si = 1, mi = 0, standard = 0; ///< speed index, machine index, 1 = IEC, 0 = NAB
    double ips = 15.0, um = 381000.0; ///< the real speed, and it in micrometres per second
    double tau = 50.0;                ///< the standard's high-frequency time constant (us)
    int lf = 1;                       ///< 1 when the standard also lifts the bottom (3180 us)
    double fz = 3183.0, lift = 5.7, fp = 6100.0;
    double fb = 55.0, bump = 1.5, fhp = 14.3;
    double gap = 3.0, space = 0.35, thick = 1.2;
    double hiss = -83.0;
    double wow = 0.0003, flut = 0.0002;
    double fw = 1.1, ff = 8.5, fsc = 3400.0, mains = 60.0, print = 0.55;
    double k = 0.6, c = 0.15, al = 0.03, acal = 0.45, href = 0.3, ev = 0.0, g0 = 1.0;
    double q = 0.5;
    int div = 1;

    /** 0..23: si + 3 mi + 12 standard. */
    int code() const noexcept { return si + 3 * mi + 12 * standard; }
};

/** The settings for the speed, machine and standard choices of a parameter array (raw values:
    rounded and held to their ranges here). */
MachineSettings machineSettings (const float* p);

/** Just their code (MachineSettings::code), read as machineSettings reads them. */
int machineCode (const float* p);

/** The same for speed index si, machine mi and standard, all but g0 (left at 1). */
MachineSettings settingsOf (int si, int mi, int standard);

/** The bias swing for BIAS in percent: below 100 % it falls away with the square. */
inline double biasAmp (double acal, double bias) noexcept
{
    const double u = bias / 100.0;
    return u <= 1.0 ? acal * u * u : acal * (1.0 + 0.4 * (u - 1.0));
}

/** How much hotter SATURATION drives the tape, in dB (0 at 50). */
inline double satShift (double sat) noexcept { return (sat - 50.0) * 0.16; }

/** 0 VU, the tape's reference level: a sine with this peak (-18 dB re full scale). */
constexpr double REF = 0.12589254117941673;

} // namespace tape
