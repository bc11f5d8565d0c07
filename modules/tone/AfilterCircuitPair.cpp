#include "AfilterCircuitPair.h"

#include "dsp/OvAdaaPair.h"

#include <cmath>

namespace afilter
{

void DrivePair::prepare (double gl, double gr, const double* values) noexcept
{
    // Circuit::prepareDrive's steps, on both channels' coefficients at once.
    v = values;
    g = Pair { gl, gr };
    h = 1.0 / (1.0 + g * (g + v[K_]));
    G = g / (1.0 + g);
    const Pair G2 = G * G;
    a = 1.0 / (1.0 + v[LK] * G2 * G2);
    const double k = v[KIN], k2 = k * k;
    soft = std::sqrt (1.0 + k2);
    hard = k >= 1e-9 ? std::sqrt (std::sqrt (1.0 + k2 * k2)) / k : 1.0;
}

void CircuitPair::reset() noexcept
{
    up8.reset();
    for (auto& m : mem)
        m = Pair {};
    copy = 0;
    xp = Pair {};
}

inline Pair CircuitPair::shape (Pair x, Pair xp0, const DrivePair& d) const noexcept
{
    const double* v = d.v;
    const double k = v[KIN];
    if (k == 0.0)
        return 0.5 * (x + xp0);
    const double k2 = k * k;
    const Pair soft = d.soft * (x + xp0) / (ov::sqrtOf (1.0 + k2 * xp0 * xp0) + ov::sqrtOf (1.0 + k2 * x * x));
    const double bt = v[BT];
    if (bt <= 0.0 || k < 1e-9)
        return soft;
    const Pair u = k * x, up = k * xp0;
    const Pair hard = d.hard * Pair { hardMean (*table, u[0], up[0]), hardMean (*table, u[1], up[1]) };
    return bt >= 1.0 ? hard : soft + bt * (hard - soft);
}

inline Pair CircuitPair::svf (Pair* s, Pair x, const DrivePair& d, bool nonlinear) noexcept
{
    const double* v = d.v;
    const Pair g = d.g;
    const Pair e = x - s[1];
    Pair keff = Pair {} + v[K_];
    Pair b;
    if (nonlinear)
    {
        const Pair bp = (s[0] + g * e) / (1.0 + g * (g + s[2]));
        const double bt = v[BT];
        Pair r {};
        if (bt < 1.0)
        {
            const Pair q = v[KIN] * 0.5 * bp;
            r = (1.0 - bt) / ov::sqrtOf (1.0 + q * q);
        }
        if (bt > 0.0)
        {
            const Pair q = BITE_C * bp, q2 = q * q;
            r += bt / ov::sqrtOf (ov::sqrtOf (1.0 + q2 * q2));
        }
        keff = 2.0 - (2.0 - keff) * r;
        s[2] = keff;
        b = (s[0] + g * e) / (1.0 + g * (g + keff));
    }
    else
        b = (s[0] + g * e) * d.h;
    const Pair l = s[1] + g * b;
    s[0] = 2.0 * b - s[0];
    s[1] = 2.0 * l - s[1];
    return v[MH] * (x - keff * b - l) + v[MB] * b + v[ML] * l;
}

inline Pair CircuitPair::core (Pair* s, Pair x, Pair prev, const DrivePair& d, const Flags& f) const noexcept
{
    const double* v = d.v;
    Pair y {};
    if (f.svf)
    {
        y = svf (s, shape (x, prev, d), d, f.nonlinear);
        if (f.second)
            y += v[W24] * (svf (s + 3, y, d, f.nonlinear) - y);
    }
    if (f.ladder)
    {
        // The ladder bends lane by lane.
        Pair ladder;
        for (int c = 0; c < 2; ++c)
        {
            double st[4] = { s[6][c], s[7][c], s[8][c], s[9][c] };
            ladder[c] = ladderLane (st, x[c], prev[c], d.G[c], d.a[c], v);
            for (int i = 0; i < 4; ++i)
                s[6 + i][c] = st[i];
        }
        y += v[XF] * (ladder - y);
    }
    return y;
}

void CircuitPair::run (Pair* u, int n, const DrivePair* drives, const Flags& f) noexcept
{
    Pair* w = up8.up (u, n);
    // Each sample takes the next copy of the memory and follows the sample before it.
    const Flags on = f;
    const int first = copy;
    Pair prev = xp;
    for (int k = 0; k < 2 * n; ++k)
    {
        const Pair x = w[k];
        w[k] = core (mem + ((first + k) & (OSR - 1)) * copyWords, x, prev, drives[k >> 3], on);
        prev = x;
    }
    xp = prev;
    copy = (first + 2 * n) & (OSR - 1);
    up8.down (u);
}

void CircuitPair::clearIdle (const Flags& f, double k) noexcept
{
    const Pair kk = Pair {} + k;
    for (int c = 0; c < OSR; ++c)
    {
        Pair* s = mem + c * copyWords;
        if (! f.svf)
            s[0] = s[1] = s[2] = s[3] = s[4] = s[5] = Pair {};
        else if (! f.second)
        {
            s[3] = s[4] = Pair {};
            s[5] = kk;
        }
        if (! f.nonlinear)
            s[2] = s[5] = kk;
        if (! f.ladder)
            s[6] = s[7] = s[8] = s[9] = Pair {};
    }
}

void CircuitPair::repair (double k) noexcept
{
    for (int c = 0; c < OSR; ++c)
    {
        Pair* s = mem + c * copyWords;
        for (int i = 0; i < copyWords; ++i)
            for (int lane = 0; lane < 2; ++lane)
            {
                const bool damping = i == 2 || i == 5;
                const double x = s[i][lane];
                if (! (x > -1e6 && x < 1e6))
                    s[i][lane] = damping ? k : 0.0;
                else if (! damping && std::abs (x) < 1e-20)
                    s[i][lane] = 0.0;
            }
    }
    for (int lane = 0; lane < 2; ++lane)
        if (! std::isfinite (xp[lane]))
            xp[lane] = 0.0;
}

} // namespace afilter
