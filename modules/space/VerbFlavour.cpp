/*
 * Builds the reverb's table of flavours and turns loop lines from milliseconds into prime sample
 * counts. build() hands each row of constants to make(), which derives the sixteen line lengths,
 * their mean and the reflection gain, and flavourTable() keeps the result for the life of the
 * process. sizeScale() yields samples per millisecond, the unit loopLengths() takes as sc.
 */
#include "VerbFlavour.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace verb
{

namespace
{
// Offsets that push the sixteen line lengths off the even grid of ratios.
constexpr double JIT[16] = { 0, 0.21, -0.13, 0.08, -0.24, 0.17, -0.06, 0.25, -0.19, 0.11, -0.09, 0.22, -0.16, 0.05, -0.21, 0 };

// The braces fill Flavour by position, so they must follow its field order. er is moved in, which
// is why the reflections are read back from f.er below.
Flavour make (const char* name, double lo, double hi, double late, double erLevel, double lateLevel, int apN,
              double apScale, double fHi, double fLo, double loopMod, double wobble, double direct,
              std::vector<Reflection> er)
{
    Flavour f { name, lo, hi, late, erLevel, lateLevel, apN, apScale, fHi, fLo, loopMod, wobble, direct, std::move (er) };

    double sum = 0.0;
    for (int i = 0; i < 16; ++i)
    {
        // Even steps in ratio, shifted by JIT. Its end entries are 0, so the lines run from lo to
        // hi, and neighbouring offsets differ by less than 1, so the lengths keep rising. Room's
        // second line is 17 * (61 / 17)^(1.21 / 15), about 18.85 ms.
        f.lines[i] = lo * std::pow (hi / lo, ((double) i + JIT[i]) / 15.0);
        sum += f.lines[i];
    }
    f.meanLine = sum / 16.0;

    double g2 = 0.0;
    for (const auto& r : f.er)
        g2 += r.gain * r.gain;
    // Scaled by this, the squared reflection gains sum to 2 * erLevel. Plate has no reflections,
    // so g2 is 0 there and must not be divided by.
    f.erGain = g2 > 0.0 ? std::sqrt (2.0 * erLevel / g2) : 0.0;
    return f;
}

std::vector<Flavour> build()
{
    std::vector<Flavour> t;
    t.reserve (flavourCount);
    t.push_back (make ("Room", 17, 61, 3, 0.32, 0.5, 4, 0.8, 5500, 380, 1, 0, 0,
                       { { 3.1, 0.85, -0.6, false }, { 5.3, -0.72, 0.5, false }, { 8.9, 0.64, -0.2, true },
                         { 11.7, 0.56, 0.7, false }, { 14.9, -0.5, -0.8, false }, { 18.7, 0.42, 0.3, true },
                         { 23.3, -0.36, -0.4, false }, { 27.1, 0.3, 0.8, false }, { 32.9, 0.24, -0.1, true },
                         { 39.7, -0.19, 0.4, false } }));
    t.push_back (make ("Hall", 29, 97, 18, 0.16, 0.62, 4, 1.2, 4200, 400, 1.2, 0, 0,
                       { { 11.3, 0.7, -0.7, false }, { 19.1, 0.62, 0.6, false }, { 26.9, -0.55, -0.3, true },
                         { 34.3, 0.5, 0.8, false }, { 43.7, 0.46, -0.9, false }, { 53.9, -0.4, 0.2, true },
                         { 61.1, 0.36, -0.5, false }, { 71.3, 0.32, 0.9, false }, { 83.9, -0.27, -0.2, true },
                         { 97.3, 0.22, 0.5, false } }));
    t.push_back (make ("Chamber", 21, 71, 6, 0.28, 0.55, 4, 1, 6500, 380, 0.8, 0, 0,
                       { { 4.3, 0.7, -0.5, false }, { 7.1, 0.68, 0.6, false }, { 10.7, 0.64, -0.8, true },
                         { 13.1, 0.6, 0.3, false }, { 17.9, 0.56, -0.2, false }, { 21.7, 0.52, 0.9, true },
                         { 25.3, 0.47, -0.6, false }, { 30.1, 0.42, 0.5, false }, { 35.9, 0.36, -0.9, true },
                         { 41.3, 0.3, 0.1, false } }));
    t.push_back (make ("Ambience", 11, 43, 2, 0.7, 0.2, 4, 0.6, 7500, 360, 0.6, 0, 0,
                       { { 2.3, 0.8, -0.4, false }, { 4.1, 0.78, 0.5, false }, { 6.7, -0.74, -0.9, true },
                         { 9.1, 0.7, 0.8, false }, { 12.7, 0.66, -0.1, false }, { 16.3, -0.6, 0.3, true },
                         { 21.1, 0.55, -0.7, false }, { 26.9, 0.48, 0.9, false }, { 33.7, -0.4, -0.3, true },
                         { 44.9, 0.32, 0.6, false } }));
    t.push_back (make ("Plate", 23, 89, 0, 0, 0.7, 6, 1, 9000, 340, 0, 1, 0.5, {}));
    return t;
}
} // namespace

double sizeScale (double size, double fs)
{
    // SIZE moves the factor geometrically: 50 gives about 0.837, or 40.2 samples per millisecond
    // at 48 kHz.
    return 0.35 * std::pow (2.0 / 0.35, size / 100.0) * fs / 1000.0;
}

bool isPrime (int v)
{
    if (v == 2)
        return true;
    if (v < 2 || v % 2 == 0)
        return false;
    for (int d = 3; d * d <= v; d += 2)
        if (v % d == 0)
            return false;
    return true;
}

void loopLengths (const Flavour& f, double sc, int out[16])
{
    int prev = 1;
    for (int j = 0; j < 16; ++j)
    {
        int L = (int) std::lround (f.lines[j] * sc);
        // Keeps the primes distinct when scaled lengths crowd together. Room at sc = 1 starts 17,
        // 19; its third line rounds to 20, is lifted to 21 and ends at 23.
        L = std::max ({ L, prev + 2, 3 });
        while (! isPrime (L))
            ++L;
        out[j] = L;
        prev = L;
    }
}

const std::vector<Flavour>& flavourTable()
{
    static const std::vector<Flavour> table = build();
    return table;
}

} // namespace verb
