#pragma once

#include "dsp/OvAdaa.h"
#include "dsp/OvOversampler.h"

namespace limit
{

/** The soft clipper's knee and span, and the transient clipper's floor (about -4 dB). */
constexpr double SOFT_KNEE = 0.5;
constexpr double SOFT_SPAN = 0.9;
constexpr double CLIP_FLOOR = 0.631;

/** Curves in units of the ceiling; each cut carries the sign of v. */
double softClip (double a);
double softCut (double v);
double softCutAD (double v);
double hardCut (double v);
double hardCutAD (double v);

/** Per-block constants of the transient clipper's peak follower. */
struct ClipFollow
{
    int holdN = 1;
    double dec = 0.0, eA = 0.0, eR = 0.0;
};

/** The stage ahead of the limiter in the Punch and Loud styles. What the clipper takes off a
    sample is made at 4x with antialiasing and added to the sample itself, 81 samples late, so
    sound the clipper leaves alone never passes a resampling filter. */
class Clipper
{
public:
    enum Mode { none = 0, soft = 1, transient = 2, delayOnly = 3 };

    Clipper() { clear(); clearFollower(); }

    /** The oversamplers, antialiasing units and rings back to silence. */
    void clear() noexcept;
    /** The transient follower back to rest. */
    void clearFollower() noexcept { pk = env = 0.0; hc = 0; }

    /** Fed silence in this mode, the stage stays as it is. The caller vouches that its input has
        been exactly silent for at least quietReach samples, which empties the oversamplers, the
        antialiasing units and the delay rings; what does not empty that way is checked here. */
    bool atRest (int mode) const noexcept;
    static constexpr int quietReach = 512;

    /** One sample pair in ceiling units through the stage; lowers clipMin by the cut made. */
    void step (int mode, double& a, double& b, const ClipFollow& k, double& clipMin) noexcept;

    ov::Oversampler osL, osR, osP;
    ov::Adaa adL, adR, hdL, hdR;
    double pL[256], pR[256], pT[256];
    int pw = 0;
    double vR[4], dR[4], xl[4], xr[4], xt[4];
    int xi = 0;
    double tPrev = 1.0;
    double pk = 0.0, env = 0.0;
    int hc = 0;

private:
    double hard (double v, int ph, double tA, double tB) noexcept;
};

} // namespace limit
