#pragma once

namespace verb
{

/** What a flavour's decay shelves need at one sample rate, in squared prewarped frequencies
    tan(pi f / fs)^2. */
struct ShelfPlan
{
    double tH = 0.0, tL = 0.0;   ///< prewarped corners of the high and low shelves
    double tH2 = 0.0, tL2 = 0.0;
    double x1 = 0.0;             ///< 1 kHz
    double xT = 0.0;             ///< the top of the band (20 kHz or 0.45 fs)
    double xB = 0.0;             ///< 20 Hz
    double xa = 0.0, xb = 0.0, xc = 0.0; ///< 150, 400 and 2000 Hz
    double sT = 1.0, sB = 1.0;   ///< how much of each shelf's depth reaches the band's ends

    static ShelfPlan make (double fHi, double fLo, double fs);
};

/** A loop line's amounts: the natural log of its gain (m0) and the log depths of its high (m1)
    and low (m2) shelves. */
struct Amounts
{
    double m0 = 0.0, m1 = 0.0, m2 = 0.0;
};

/** The natural log of a line's trip gain at the frequency whose tan(pi f / fs)^2 is x2. */
double lnAt (const Amounts& m, const ShelfPlan& plan, double x2);

/** The same at Nyquist, where the three high shelves give their whole depth and the low shelves
    nothing. */
double lnAtNyquist (const Amounts& m);

/** The amounts that make a line of L samples take its share of a 60 dB fall in rt seconds at
    1 kHz, in rt x hr at the top of the band and in rt x bass at 20 Hz; flat and lossless when
    held. The loop never decays slower than 60 s anywhere, Nyquist included. */
Amounts coefs (double L, double fs, double rt, double hr, double bass, const ShelfPlan& plan, bool hold);

} // namespace verb
