#pragma once

#include <vector>

namespace verb
{

/** One early reflection of a flavour. */
struct Reflection
{
    double ms = 0.0;
    double gain = 0.0;
    double pan = 0.0;    ///< -1 (left) .. 1 (right)
    bool cross = false;  ///< taken from the opposite input
};

/** One build of the reverb: loop line range, reflections, diffusion, shelf corners, modulation
    and levels. */
struct Flavour
{
    const char* name = "";
    double lo = 0.0, hi = 0.0;   ///< shortest and longest loop line at SIZE scale 1 (ms)
    double late = 0.0;           ///< how long after the pre-delay the loop is fed (ms)
    double erLevel = 0.0;        ///< energy of the reflections
    double lateLevel = 0.0;      ///< energy of the tail for a 2 s decay
    int apN = 4;                 ///< input all-passes a side
    double apScale = 1.0;        ///< factor on the all-pass lengths
    double fHi = 0.0, fLo = 0.0; ///< corners of the high and low decay shelves (Hz)
    double loopMod = 0.0;        ///< modulation depth inside the loop
    double wobble = 0.0;         ///< modulation of the return instead (plate)
    double direct = 0.0;         ///< share of the diffused input sent straight out (plate)
    std::vector<Reflection> er;

    double lines[16] {};         ///< loop line lengths (ms)
    double erGain = 0.0;
    double meanLine = 0.0;
};

constexpr int flavourCount = 5;

/** Room, Hall, Chamber, Ambience, Plate; built once on first use. */
const std::vector<Flavour>& flavourTable();

/** SIZE 0..100 as samples per millisecond: every length scales by 0.35 .. 2. */
double sizeScale (double size, double fs);

/** v is a prime number. */
bool isPrime (int v);

/** The sixteen loop line lengths in samples at sc samples per millisecond: each the smallest prime
    at or above its scaled length, and each at least two above the one before. */
void loopLengths (const Flavour& f, double sc, int out[16]);

/** The input all-pass lengths (ms), left six then right six, before a flavour's scale. */
constexpr double apBase[12] = { 4.77, 3.59, 12.73, 9.31, 6.67, 15.91, 5.03, 3.83, 11.89, 9.97, 7.13, 14.83 };

} // namespace verb
