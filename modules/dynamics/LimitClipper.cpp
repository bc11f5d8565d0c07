/*
 * Clips a stereo pair in a soft or a transient mode, or only delays it. The curves are written as
 * cuts, the clipped value minus the input, each with its antiderivative; step() sends only the cut
 * through the oversamplers and adds it to the delayed sound. In transient mode a peak follower
 * sets the clip level, and hard() works out both channels' cuts during the left channel's pass.
 */
#include "LimitClipper.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace limit
{

namespace
{
inline double signOf (double v) noexcept { return v < 0.0 ? -1.0 : 1.0; }

constexpr double hardTop = 1.5847860538827259;     // 1 / CLIP_FLOOR
constexpr double hardTopArea = 0.1709873644078652; // (1 / CLIP_FLOOR - 1)^2 / 2
constexpr double hardTopSq = 2.511546836581182;    // (1 / CLIP_FLOOR)^2
constexpr double ln2 = 0.69314718055994530942;
} // namespace

// Takes a magnitude, not a signed value. The tanh leaves the knee with slope 1 and levels off
// towards SOFT_KNEE + SOFT_SPAN.
double softClip (double a)
{
    return a <= SOFT_KNEE ? a : SOFT_KNEE + SOFT_SPAN * std::tanh ((a - SOFT_KNEE) / SOFT_SPAN);
}

double softCut (double v)
{
    const double a = std::abs (v);
    if (a <= SOFT_KNEE)
        return 0.0;
    const double u = a - SOFT_KNEE;
    return signOf (v) * (SOFT_SPAN * std::tanh (u / SOFT_SPAN) - u);
}

double softCutAD (double v)
{
    const double a = std::abs (v);
    if (a <= SOFT_KNEE)
        return 0.0;
    const double u = a - SOFT_KNEE;
    const double s = u / SOFT_SPAN;
    // The bracket is ln(cosh(s)) in a form that does not overflow at large s; it is 0 at s = 0, so
    // the curve joins the 0 below the knee.
    return SOFT_SPAN * SOFT_SPAN * (s + std::log1p (std::exp (-2.0 * s)) - ln2) - u * u / 2.0;
}

double hardCut (double v)
{
    const double a = std::abs (v);
    if (a <= 1.0)
        return 0.0;
    // From here the cut is a fixed share, so a peak keeps 0.631 of its height: 1.5 still comes out
    // as 1, but 2 as about 1.262.
    if (CLIP_FLOOR * a > 1.0)
        return signOf (v) * -(1.0 - CLIP_FLOOR) * a;
    return signOf (v) * (1.0 - a);
}

double hardCutAD (double v)
{
    const double a = std::abs (v);
    if (a <= 1.0)
        return 0.0;
    if (a <= hardTop)
        return -(a - 1.0) * (a - 1.0) / 2.0;
    // hardTopArea is the area gathered up to hardTop, which keeps the two pieces joined.
    return -hardTopArea - (1.0 - CLIP_FLOOR) * (a * a - hardTopSq) / 2.0;
}

void Clipper::clear() noexcept
{
    osL.reset();
    osR.reset();
    osP.reset();
    adL.clear();
    adR.clear();
    hdL.clear();
    hdR.clear();
    std::fill (std::begin (pL), std::end (pL), 0.0);
    std::fill (std::begin (pR), std::end (pR), 0.0);
    // Clip levels rest at 1, not 0, because hard() divides by them.
    std::fill (std::begin (pT), std::end (pT), 1.0);
    pw = 0;
    xi = 0;
    std::fill (std::begin (vR), std::end (vR), 0.0);
    std::fill (std::begin (dR), std::end (dR), 0.0);
    std::fill (std::begin (xl), std::end (xl), 0.0);
    std::fill (std::begin (xr), std::end (xr), 0.0);
    std::fill (std::begin (xt), std::end (xt), 1.0);
    tPrev = 1.0;
}

bool Clipper::atRest (int mode) const noexcept
{
    if (mode != transient)
        return true;
    // The follower's peak and envelope gone (the hold count then restarts at every silent
    // sample), every clip level back at 1.
    const auto one = [] (double v) { return v == 1.0; };
    return pk == 0.0 && env == 0.0 && tPrev == 1.0 && std::all_of (std::begin (pT), std::end (pT), one)
           && std::all_of (std::begin (xt), std::end (xt), one);
}

double Clipper::hard (double v, int ph, double tA, double tB) noexcept
{
    // The clip level glides from the last sample's to this one's across the four points.
    const double T = tA + (tB - tA) * (ph + 1) / 4.0;
    const double nl = v / T;
    const double nr = vR[ph] / T;
    const double ol = hdL.flat (nl, hardCut, hardCutAD);
    const double orr = hdR.flat (nr, hardCut, hardCutAD);

    // The antialiased cuts belong to the points of four calls ago.
    const double l4 = xl[xi], r4 = xr[xi], T4 = xt[xi];
    // This slot held the point of four calls ago, so it had to be read first.
    xl[xi] = nl;
    xr[xi] = nr;
    xt[xi] = T;
    xi = (xi + 1) & 3;

    // The louder channel is clipped by its own curve; the other is turned down by the same share.
    const double al = std::abs (l4), ar = std::abs (r4);
    double dl = ol, dr = orr;
    if (al > ar)
    {
        // The share is held between -0.369 and 0, so the quieter channel is never raised, nor cut
        // below 0.631 of its level.
        const double k = std::clamp (al > 1e-12 ? ol / l4 : 0.0, -(1.0 - CLIP_FLOOR), 0.0);
        dr = r4 * k;
    }
    else if (ar > al)
    {
        const double k = std::clamp (ar > 1e-12 ? orr / r4 : 0.0, -(1.0 - CLIP_FLOOR), 0.0);
        dl = l4 * k;
    }
    dR[ph] = dr * T4;
    return dl * T4;
}

void Clipper::step (int mode, double& a, double& b, const ClipFollow& k, double& clipMin) noexcept
{
    pL[pw] = a;
    pR[pw] = b;
    // The mask wraps negative places: pw = 0 reads slot 175, 81 samples back.
    const int d = (pw - 81) & 255;

    if (mode == soft)
    {
        for (double x : { a, b })
        {
            const double ax = std::abs (x);
            if (ax > SOFT_KNEE)
            {
                const double y = softClip (ax);
                if (y < ax * clipMin)
                    clipMin = y / ax;
            }
        }
        a = pL[d] + osL.step (a, [this] (double v) { return adL.flat (v, softCut, softCutAD); });
        b = pR[d] + osR.step (b, [this] (double v) { return adR.flat (v, softCut, softCutAD); });
    }
    else if (mode == transient)
    {
        const double am = std::max (std::abs (a), std::abs (b));
        if (am >= pk)
        {
            pk = am;
            hc = k.holdN;
        }
        else if (hc > 0)
            --hc;
        else
            pk -= pk * k.dec;
        env += (pk - env) * (pk > env ? k.eA : k.eR);
        // Lasting level is left to the limiter; sudden level is shaved.
        const double th = std::max (env, 1.0);

        if (am > th)
        {
            // With th = 1, a level of 1.25 gives 0.8, while 2 stops at the floor of 0.631.
            const double r = std::max (am * CLIP_FLOOR, th) / am;
            if (r < clipMin)
                clipMin = r;
        }

        // The inner functions see a sample 40 samples late, half the oversampler's delay.
        pT[pw] = th;
        const double tA = tPrev;
        const double tB = pT[(pw - 40) & 255];
        tPrev = tB;

        // This pass only fills vR for hard(), which leaves the right cuts in dR for osR, so the
        // three calls must keep this order.
        osP.step (b, [this] (double v, int ph) { vR[ph] = v; return 0.0; });
        a = pL[d] + osL.step (a, [this, tA, tB] (double v, int ph) { return hard (v, ph, tA, tB); });
        b = pR[d] + osR.step (b, [this] (double, int ph) { return dR[ph]; });
    }
    else
    {
        // Unclipped sound keeps the same 81-sample delay as the other modes.
        a = pL[d];
        b = pR[d];
    }

    pw = (pw + 1) & 255;
}

} // namespace limit
