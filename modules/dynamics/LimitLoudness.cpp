/*
 * Turns output samples into momentary, short-term and gated integrated loudness. Samples pass
 * through two filters per channel into a running power sum, and each full piece hands its mean
 * power to energy, which updates a ring, a histogram and the readings. addSilence moves the same
 * piece clock without filtering, so it matches add only while filtersAtRest holds. start must come
 * first, since it sets the coefficients, the piece length and the bin powers that the rest relies
 * on.
 */
#include "LimitLoudness.h"

#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace limit
{

void kWeight (double fs, double* shelf, double* highPass)
{
    constexpr double pi = 3.14159265358979323846;
    {
        // The tangent prewarps the corner frequency for the bilinear transform, so it lands at the
        // same frequency whatever fs is.
        const double K = std::tan (pi * 1681.974450955533 / fs);
        const double Q = 0.7071752369554196;
        const double Vh = std::pow (10.0, 3.999843853973347 / 20.0);
        const double Vb = std::pow (Vh, 0.4996667741545416);
        const double a0 = 1.0 + K / Q + K * K;
        shelf[0] = (Vh + Vb * K / Q + K * K) / a0;
        shelf[1] = 2.0 * (K * K - Vh) / a0;
        shelf[2] = (Vh - Vb * K / Q + K * K) / a0;
        shelf[3] = 2.0 * (K * K - 1.0) / a0;
        shelf[4] = (1.0 - K / Q + K * K) / a0;
    }
    {
        const double K = std::tan (pi * 38.13547087602444 / fs);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        highPass[0] = 1.0;
        highPass[1] = -2.0;
        highPass[2] = 1.0;
        highPass[3] = 2.0 * (K * K - 1.0) / a0;
        highPass[4] = (1.0 - K / Q + K * K) / a0;
    }
}

void Loudness::start (double fs)
{
    kWeight (fs, kw1, kw2);
    shL = hpL = shR = hpR = Memory {};
    sub = std::max (1, (int) std::round (fs * 0.025));
    cnt = 0;
    ss = 0.0;
    std::fill (std::begin (E), std::end (E), 0.0);
    ep = eN = eFill = 0;
    std::fill (std::begin (hE), std::end (hE), 0.0);
    std::fill (std::begin (hN), std::end (hN), 0.0);
    // Mean power at the centre of each 0.1 LU bin, the inverse of the loudness formula in energy:
    // bin 0 stands for -69.95 LUFS.
    for (int b = 0; b < 800; ++b)
        binE[b] = std::pow (10.0, ((b + 0.5) / 10.0 - 70.0 + 0.691) / 10.0);
    lufsM = lufsS = lufsI = -200.0;
}

void Loudness::add (const float* L, const float* R, int n) noexcept
{
    // Both channels in one vector of two: each lane takes exactly the steps of the scalar form.
    typedef double V2 __attribute__ ((vector_size (16)));
    const auto both = [] (double x) { return V2 { x, x }; };
    const V2 a0 = both (kw1[0]), a1 = both (kw1[1]), a2 = both (kw1[2]), a3 = both (kw1[3]), a4 = both (kw1[4]);
    const V2 h0 = both (kw2[0]), h1 = both (kw2[1]), h2 = both (kw2[2]), h3 = both (kw2[3]), h4 = both (kw2[4]);
    V2 s0 { shL.z0, shR.z0 }, s1 { shL.z1, shR.z1 }, p0 { hpL.z0, hpR.z0 }, p1 { hpL.z1, hpR.z1 };
    // Each channel weighs 1; a mono bus's second lane runs on the same samples and weighs 0.
    const float* right = R != nullptr ? R : L;
    const double weightR = R != nullptr ? 1.0 : 0.0;
    for (int i = 0; i < n; ++i)
    {
        const V2 x { (double) L[i], (double) right[i] };
        const V2 u = a0 * x + s0;
        // s0 needs the old s1, so it is updated first; p0 and p1 follow the same order.
        s0 = a1 * x - a3 * u + s1;
        s1 = a2 * x - a4 * u;
        const V2 y = h0 * u + p0;
        p0 = h1 * u - h3 * y + p1;
        p1 = h2 * u - h4 * y;
        const V2 sq = y * y;
        ss += sq[0] + weightR * sq[1];
        if (++cnt >= sub)
        {
            energy (ss / cnt);
            ss = 0.0;
            cnt = 0;
        }
    }
    shL = { s0[0], s1[0] };
    shR = { s0[1], s1[1] };
    hpL = { p0[0], p1[0] };
    hpR = { p0[1], p1[1] };
}

bool Loudness::filtersAtRest() const noexcept
{
    for (const Memory* m : { &shL, &hpL, &shR, &hpR })
        if (! (m->z0 == 0.0 && m->z1 == 0.0))
            return false;
    return true;
}

void Loudness::addSilence (int n) noexcept
{
    while (n > 0)
    {
        // Stops at the piece boundary: with sub 1200, cnt 1000 and n 500, 200 samples finish this
        // piece and 300 start the next.
        const int step = std::max (1, std::min (n, sub - cnt));
        cnt += step;
        n -= step;
        if (cnt >= sub)
        {
            energy (ss / cnt);
            ss = 0.0;
            cnt = 0;
        }
    }
}

void Loudness::clearLoudness() noexcept
{
    std::fill (std::begin (hE), std::end (hE), 0.0);
    std::fill (std::begin (hN), std::end (hN), 0.0);
    lufsI = -200.0;
    eN = 0;
    eFill = 0;
}

void Loudness::scrub() noexcept
{
    for (Memory* m : { &shL, &hpL, &shR, &hpR })
        for (double* z : { &m->z0, &m->z1 })
            ov::flushValue (*z);
    // Written as a negated range so that NaN, which fails every comparison, is caught too.
    if (! (ss >= 0.0 && ss < 1e30))
    {
        ss = 0.0;
        shL = hpL = shR = hpR = Memory {};
    }
}

void Loudness::energy (double e) noexcept
{
    E[ep] = e;
    ep = (ep + 1) % 120;

    double all = 0.0;
    for (double v : E)
        all += v;
    double recent = 0.0;
    // ep already points past the newest piece, so k = 1 is the newest; adding 120 keeps the index
    // from going negative, as with ep 0 and k 16, which gives 104.
    for (int k = 1; k <= 16; ++k)
        recent += E[(ep - k + 120) % 120];
    const double shortTerm = all / 120.0;
    const double mom = recent / 16.0;
    lufsM = mom > 1e-20 ? -0.691 + 10.0 * std::log10 (mom) : -200.0;
    lufsS = shortTerm > 1e-20 ? -0.691 + 10.0 * std::log10 (shortTerm) : -200.0;

    // A gating block counts only when all of it lies after the start or the last restart.
    if (eFill < 16)
    {
        ++eFill;
        if (eFill < 16)
            return;
        // Lets the sixteenth piece complete the first block at once; later ones follow at pieces
        // 20, 24 and so on.
        eN = 3;
    }
    // One gating block every four pieces: 400 ms blocks overlapping by 75 %.
    if (++eN < 4)
        return;
    eN = 0;

    if (lufsM >= -70.0)
    {
        // Loudness of 10 LUFS or more shares the last bin. The bin keeps the block's true power,
        // so bin width affects only which blocks pass the gate, not their mean.
        const int b = std::min (799, (int) std::floor ((lufsM + 70.0) * 10.0));
        hE[b] += mom;
        hN[b] += 1.0;
    }

    double sum = 0.0, num = 0.0;
    for (int b = 0; b < 800; ++b)
    {
        sum += hE[b];
        num += hN[b];
    }
    if (num == 0.0)
    {
        lufsI = -200.0;
        return;
    }

    // A tenth of the mean power is 10 LU down: for a mean of -20 LUFS, bin 400 (centre -29.95)
    // stays and bin 399 (-30.05) drops out.
    const double gate = 0.1 * sum / num;
    double sum2 = 0.0, num2 = 0.0;
    for (int b = 0; b < 800; ++b)
        if (hN[b] > 0.0 && binE[b] >= gate)
        {
            sum2 += hE[b];
            num2 += hN[b];
        }
    lufsI = (num2 > 0.0 && sum2 > 1e-20) ? -0.691 + 10.0 * std::log10 (sum2 / num2) : -200.0;
}

} // namespace limit
