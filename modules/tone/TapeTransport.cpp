/*
 * Builds, for a run of m samples, the arrays that readPoint() adds into one read delay in
 * quarter-samples, and the drop-out gains beside them. setup() must run before wobble(), which
 * takes its rotations and filter coefficients from there; place() sets the centre delay and the
 * limit that wobble() clamps to. Phases, filter states, sizes and lag stay in the object, so one
 * run carries on from the last. m must lie between 1 and maxSub, since the arrays are that long
 * and wobble() divides by m.
 */
#include "TapeTransport.h"

#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cmath>

namespace tape
{

namespace
{
constexpr double twoPi = 2.0 * M_PI;

Transport::Spin spinOf (double f, double fs) noexcept
{
    return { std::cos (twoPi * f / fs), std::sin (twoPi * f / fs) };
}
} // namespace

void Transport::start (double rate) noexcept
{
    fs = rate;
    size = 65536;
    // At 48 kHz the 2.7 s are 518400 quarter-samples, so the size doubles from 65536 to 524288. It
    // must stay a power of two for mask to work as a wrap.
    while ((double) size < 4.0 * fs * 2.7)
        size *= 2;
    mask = size - 1;
    dmax = size - 8;
    const uint32_t starts[6] = { 11111u, 22222u, 33333u, 44444u, 55555u, 66666u };
    std::copy (std::begin (starts), std::end (starts), seed);
    wowV = flutV = flut2V = humV = Spin {};
    a1 = a2 = b1 = b2 = 0.0;
    sz0 = sz1 = 0.0;
    aw = af = af2 = ad = asc = 0.0;
    lastL = lastR = slowL = slowR = 0.0;
    sp = 1.0;
    so = xf = oA = nextOA = pos = 0.0;
    drT = 0.0;
    drLen = 1.0;
    drDep = 0.0;
    dgNow = 1.0;
    dbase = 3.0;
    lim = 1.0;
}

void Transport::reset() noexcept
{
    so = xf = oA = nextOA = 0.0;
    drT = 0.0;
}

void Transport::restart (bool stopOn) noexcept
{
    wowV = flutV = flut2V = humV = Spin {};
    sp = stopOn ? 0.0 : 1.0;
}

void Transport::setup (const MachineSettings& m, double rate) noexcept
{
    fs = rate;
    fw = m.fw;
    ff = m.ff;
    fsc = m.fsc;
    wowR = spinOf (fw, fs);
    flutR = spinOf (ff, fs);
    flut2R = spinOf (2.7 * ff, fs);
    humR = spinOf (m.mains, fs);
    da = 1.0 - std::exp (-twoPi * 0.5 / fs);
    const double a = da, b = 1.0 - da;
    zRms = std::sqrt (a * a * (1.0 + b * b) / std::pow (1.0 - b * b, 3.0) / 3.0);

    // Scrape flutter: a band-pass of Q 3 on noise.
    const double w = twoPi * std::clamp (fsc, 5.0, 0.45 * fs) / fs;
    const double alpha = std::sin (w) / 6.0;
    sb0 = alpha / (1.0 + alpha);
    sb1 = 0.0;
    sb2 = -alpha / (1.0 + alpha);
    sa1 = -2.0 * std::cos (w) / (1.0 + alpha);
    sa2 = (1.0 - alpha) / (1.0 + alpha);
    double z0 = 0.0, z1 = 0.0, sum = 0.0;
    // The squares of the impulse response add up to the filter's noise power gain. random() is
    // uniform over [-1, 1) with a variance of 1/3, hence the division by 3 below.
    for (int i = 0; i < 3000; ++i)
    {
        const double u = i == 0 ? 1.0 : 0.0;
        const double y = sb0 * u + z0;
        z0 = sb1 * u - sa1 * y + z1;
        z1 = sb2 * u - sa2 * y;
        sum += y * y;
    }
    scRms = std::sqrt (sum / 3.0);
}

void Transport::place (int appliedLatency, bool eightTimes) noexcept
{
    const int room = appliedLatency - 111;
    // A latency of 211 leaves 100 samples of room, so dq is 399, or 387 with eightTimes. With lim
    // 2 below dbase, a full negative swing still leaves a delay of 2.
    const double dq = std::max (room, 1) * 4 - 1 - (eightTimes ? 12 : 0);
    dbase = std::max (dq, 3.0);
    lim = dbase - 2.0;
}

void Transport::wobble (int m, double W, double F, double theta, bool jump) noexcept
{
    const double fs4 = 4.0 * fs;
    // A sine of size A at fw changes the read speed by A * twoPi * fw / fs4, so this solves for A:
    // W = 0.001 at 48 kHz and 1.1 Hz gives about 27.8 quarter-samples.
    const double awT = W * fs4 / (twoPi * fw);
    const double afT = F * fs4 / (twoPi * ff);
    const double af2T = 0.35 * F * fs4 / (twoPi * 2.7 * ff);
    const double adT = 0.25 * W * fs4 / (twoPi * 0.5) / zRms;
    const double ascT = 0.3 * F * fs4 / (twoPi * fsc) / scRms;
    if (jump)
    {
        aw = awT;
        af = afT;
        af2 = af2T;
        ad = adT;
        asc = ascT;
    }
    const double inv = 1.0 / m;
    const double sw = (awT - aw) * inv, sf = (afT - af) * inv, sf2 = (af2T - af2) * inv;
    const double sd = (adT - ad) * inv, ssc = (ascT - asc) * inv;
    // com takes the cosines and dif the sines, so wow and flutter are equally large on both tracks
    // but 2 * theta apart in phase; at theta 0 the tracks move together.
    const double ct = std::cos (theta), st = std::sin (theta);
    // The old size counts too, so the filter keeps running while the scrape fades out.
    const bool scraping = ascT > 0.0 || asc > 0.0;

    // Point 0 is the previous run's last point, because readPoint() interpolates from DM[i] to
    // DM[i + 1].
    DL[0] = lastL;
    DR[0] = lastR;
    for (int i = 0; i < m; ++i)
    {
        wowV.turn (wowR);
        flutV.turn (flutR);
        flut2V.turn (flut2R);
        a1 += da * (random (seed[driftL]) - a1);
        a2 += da * (a1 - a2);
        b1 += da * (random (seed[driftR]) - b1);
        b2 += da * (b1 - b2);
        aw += sw;
        af += sf;
        af2 += sf2;
        ad += sd;
        asc += ssc;

        const double com = aw * wowV.c + af * flutV.c + af2 * flut2V.c + ad * a2;
        const double dif = aw * wowV.s + af * flutV.s + af2 * flut2V.s + ad * b2;
        double dl = ct * com + st * dif;
        double dr = ct * com - st * dif;
        slowL = dl;
        slowR = dr;
        if (scraping)
        {
            const double u = random (seed[scrape]);
            const double y = sb0 * u + sz0;
            sz0 = sb1 * u - sa1 * y + sz1;
            sz1 = sb2 * u - sa2 * y;
            dl += asc * y;
            dr += asc * y;
        }
        DL[i + 1] = std::clamp (dl, -lim, lim);
        DR[i + 1] = std::clamp (dr, -lim, lim);
    }
    aw = awT;
    af = afT;
    af2 = af2T;
    ad = adT;
    asc = ascT;
    wowV.renormalise();
    flutV.renormalise();
    flut2V.renormalise();
    lastL = DL[m];
    lastR = DR[m];
}

void Transport::stopStart (int m, bool stopOn, double stopTime) noexcept
{
    const double target = stopOn ? 0.0 : 1.0;
    // The exact comparisons with 0.0 and 1.0 hold because the min and max in the loop land on the
    // target itself.
    if (sp == 0.0)
    {
        // At a standstill the read point goes back to now.
        so = xf = oA = 0.0;
    }
    else if (sp == 1.0 && so > 0.0 && xf == 0.0)
    {
        // Up to speed: glide from the late read point to now.
        oA = so;
        so = 0.0;
        xf = 1e-9;
    }
    // Starting takes half as long as stopping: with stopTime 1 at 48 kHz, 24000 samples against
    // 48000.
    const double up = 1.0 / (0.5 * stopTime * fs), down = 1.0 / (stopTime * fs);
    const double soMax = dmax - dbase - lim - 8.0;
    const double xfStep = 1.0 / (0.025 * fs);
    for (int i = 0; i < m; ++i)
    {
        if (sp < target)
            sp = std::min (target, sp + up);
        else if (sp > target)
            sp = std::max (target, sp - down);
        SP[i] = sp;
        SO[i] = so;
        // At half speed the lag grows by 2 quarter-samples per sample. The cap keeps centre delay,
        // full wobble and lag together below dmax.
        so = std::min (so + 4.0 * (1.0 - sp), soMax);
        if (xf > 0.0)
        {
            xf += xfStep;
            if (xf >= 1.0)
                xf = 0.0;
        }
        XF[i] = xf > 0.0 ? xf * xf * (3.0 - 2.0 * xf) : 1.0;
        pos += sp;
    }
    // oA itself is left alone, since earlier samples of this run may still have a weight below 1.
    nextOA = xf == 0.0 ? 0.0 : oA;
    if (pos > 1e15)
        pos = 0.0;
}

void Transport::drops (int m, double drop) noexcept
{
    if (drT <= 0.0 && drop > 0.0)
    {
        uint32_t s = seed[dropSeed];
        // Drop-outs per second: 1.1125 at 50 percent, 4 at 100. There is one draw per call, so the
        // chance is scaled by the run's length.
        const double rate = 0.15 + 3.85 * (drop / 100.0) * (drop / 100.0);
        if ((random (s) + 1.0) / 2.0 < rate * m / fs)
        {
            drLen = std::floor ((0.02 + 0.05 * (random (s) + 1.0)) * fs);
            drDep = (1.0 - std::pow (10.0, -(2.0 + 14.0 * drop / 100.0) / 20.0)) * (0.7 + 0.15 * (random (s) + 1.0));
            drT = drLen;
        }
        seed[dropSeed] = s;
    }
    double g = 1.0;
    for (int i = 0; i < m; ++i)
    {
        if (drT > 0.0)
        {
            // A raised cosine: the gain starts at 1, reaches 1 - drDep halfway and comes back, so
            // neither end clicks.
            g = 1.0 - drDep * 0.5 * (1.0 - std::cos (twoPi * (1.0 - drT / drLen)));
            drT -= 1.0;
        }
        else
            g = 1.0;
        DG[i] = g;
    }
    dgNow = g;
}

double Transport::checksum() noexcept
{
    double z[2] = { sz0, sz1 };
    ov::flush (z);
    sz0 = z[0];
    sz1 = z[1];
    // A NaN or infinity in one term makes the whole sum non-finite, so one test covers them all.
    // pos and the drop-out values are not included.
    return sp + so + oA + xf + wowV.c + wowV.s + flutV.c + flutV.s + flut2V.c + flut2V.s + humV.c + humV.s + a1 + a2
           + b1 + b2 + sz0 + sz1 + aw + af + af2 + ad + asc + lastL + lastR + slowL + slowR;
}

} // namespace tape
