#pragma once

#include "FxboardLine.h"

#include <vector>

namespace fxboard
{

/** The octave below, two below and above: three pitch shifters on one delay line, each with two
    read heads that take turns and always jump a whole number of periods of the note, found by
    autocorrelation near 8 kHz. The plain sound comes out late by the board's only latency. */
class Octave
{
public:
    void start (double fs, int latency);
    void clear();
    /** Fills the anti-alias lines and the pitch finder from the sound already in the line. */
    void prime();
    /** Out of circuit: the line only fills. */
    void write (const double* l, const double* r, int m) noexcept;
    /** In circuit: the late plain sound into dry and, with the voices, into acc. */
    void run (const Block& b, const float* win, const double* l, const double* r, double* dryL, double* dryR,
              double* accL, double* accR) noexcept;
    /** Puts tiny states to rest; the sum of the states the fault rule watches. */
    double clean() noexcept;
    /** Counts the block just written (LineQuiet): out of circuit with `look`, what it took in;
        in circuit the line counts as sounding. */
    void wrote (int m, bool look) noexcept { quiet.wrote (bl.data(), br.data(), mask, w, m, look, size); }
    /** Out of circuit, asleep: m samples of silence into a line that holds nothing else. */
    void skip (int m) noexcept { w = (w + m) & mask; }
    /** True when the plain line holds nothing but silence. */
    bool lineEmpty() const noexcept { return quiet.empty (size); }

    double hz = 0.0, clar = 0.0, lev = 0.0;

private:
    struct Voice
    {
        double inc = 0.0, tg = 1.0, dph = 1.0, S = 0.0, ph = 0.0, dA = 0.0, dB = 0.0, lvl = 0.0;
    };

    double jump (const Voice& v, double other) const noexcept;
    void findPitch() noexcept;
    void restVoices() noexcept;
    /** One sample into the pitch finder's filters and decimated line; with search, the pitch is
        looked for every hop decimated samples. */
    void feedFinder (double mono, bool search = true) noexcept;

    double fs = 48000.0;
    int lat = 960;
    int size = 256, mask = 255, hi = 248, w = 0;
    std::vector<float> bl, br, ul, ur;
    LineQuiet quiet;
    ov::BiquadCoeffs aa1, aa2, d1, d2;
    double zl1[2] {}, zl2[2] {}, zr1[2] {}, zr2[2] {}, dz1[2] {}, dz2[2] {};
    int D = 6;
    double fd = 8000.0;
    int dn = 0, hop = 80, hopN = 0;
    double hpz = 0.0, hpA = 0.0;
    std::vector<float> db;
    int dw = 0;
    int tmin = 6, tmax = 200, nw = 160;
    std::vector<double> lin, r;
    double per = 0.0;
    double dryG = 1.0;
    bool primed = false;
    Voice sh[3];
};

} // namespace fxboard
