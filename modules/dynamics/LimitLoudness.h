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

    /** n output sample pairs, or n samples of one channel when R is null (a mono bus, whose one
        channel is all the programme there is). Each filter runs in transposed direct form II,
        y = b0 x + z0, z0 = b1 x - a1 y + z1, z1 = b2 x - a2 y, on both channels side by side. */
    void add (const float* L, const float* R, int n) noexcept;

    /** After a chunk: invalid or tiny filter state and a broken power sum are cleared. */
    void scrub() noexcept;

    /** Every filter memory is zero, so silence in weighs exactly nothing. */
    bool filtersAtRest() const noexcept;
    /** n samples of silence with the filters at rest: what add gives them, without filtering
        (the pieces' clock moves on, their power stays). */
    void addSilence (int n) noexcept;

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
    /** One piece of weighted power. */
    void energy (double e) noexcept;
};

/** The K-weighting shelf and high-pass for fs (at 48 kHz the coefficients of BS.1770). */
void kWeight (double fs, double* shelf, double* highPass);

} // namespace limit
