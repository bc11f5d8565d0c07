#pragma once

namespace limit
{

/** Loudness of the final output after ITU-R BS.1770: K-weighting, momentary (400 ms),
    short-term (3 s) and the gated integrated reading, in 25 ms pieces. Audio thread only. */
class Loudness
{
public:
    /** One transposed direct form II section's memory. */
    struct Memory
    {
        double z0 = 0.0, z1 = 0.0;
    };

    /** Everything for sample rate fs: filters, pieces, histogram, readings. */
    void start (double fs);
    /** Restart the gated reading; the momentary and short-term rings go on. */
    void clearLoudness() noexcept;

    /** One output sample pair. */
    void add (double l, double r) noexcept
    {
        const double yl = stage (kw2, hpL, stage (kw1, shL, l));
        const double yr = stage (kw2, hpR, stage (kw1, shR, r));
        ss += yl * yl + yr * yr;
        if (++cnt >= sub)
        {
            energy (ss / cnt);
            ss = 0.0;
            cnt = 0;
        }
    }

    /** After a chunk: invalid or tiny filter state and a broken power sum are cleared. */
    void scrub() noexcept;

    double kw1[5] { 1.0, 0.0, 0.0, 0.0, 0.0 }; ///< shelf: b0, b1, b2, a1, a2
    double kw2[5] { 1.0, 0.0, 0.0, 0.0, 0.0 }; ///< high-pass
    Memory shL, hpL, shR, hpR;
    double ss = 0.0;
    int sub = 1200;
    int cnt = 0;
    double E[120] {};
    int ep = 0, eN = 0, eFill = 0;
    double hE[800] {};
    double hN[800] {};
    double binE[800] {};
    double lufsM = -200.0, lufsS = -200.0, lufsI = -200.0;

private:
    static double stage (const double* k, Memory& m, double x) noexcept
    {
        const double y = k[0] * x + m.z0;
        m.z0 = k[1] * x - k[3] * y + m.z1;
        m.z1 = k[2] * x - k[4] * y;
        return y;
    }

    /** One piece of weighted power. */
    void energy (double e) noexcept;
};

/** The K-weighting shelf and high-pass for fs (at 48 kHz the coefficients of BS.1770). */
void kWeight (double fs, double* shelf, double* highPass);

} // namespace limit
