/*
 * Turns peaks into gain requests, keeps the state of each channel's gain path, and multiplies the
 * finished gains into the delayed audio. The path's state is a ring of requests, a sliding minimum
 * and two buffers with their sums kept beside them. allocate must come first, because clearing,
 * reshaping and copying work inside the storage it made. Ring positions are absolute sample counts
 * wrapped with a mask, so sizes must be powers of two.
 */
#include "LimitGainComputer.h"

#include "LimitVector.h"

#include <algorithm>

namespace limit
{

void MinWindow::allocate (int size)
{
    val.assign ((size_t) size, 1.0);
    // One entry more than the ring, because settle writes an end mark at suf[W] and W may be the
    // full size.
    suf.assign ((size_t) size + 1, none);
    clear();
}

// from goes back to 0, so the caller's sample count t has to restart at 0 with it, as clearControl
// does.
void MinWindow::clear() noexcept
{
    growing = true;
    from = 0;
    run = none;
    G = k = 0;
    pre = none;
}

// Walks backwards over the last W values, so suf[j] is the smallest from t - W + j up to t - 1.
// With W = 3 and values 0.5, 0.8, 0.6, suf becomes 0.5, 0.6, 0.6, then none.
void MinWindow::settle (int W, int64_t t, int64_t M) noexcept
{
    double low = none;
    suf[(size_t) W] = none;
    for (int j = W - 1; j >= 0; --j)
        suf[(size_t) j] = low = std::min (val[(size_t) ((t - W + j) & M)], low);
    growing = false;
    G = W;
    k = 0;
    pre = none;
}

void MinWindow::resize (int Wm, int64_t t, int64_t M) noexcept
{
    if (growing)
    {
        // The window at t would be [from, t]; a shorter length cuts it at once.
        if (t - from + 1 >= Wm)
            settle (Wm, t, M);
    }
    else if (Wm < G)
        settle (Wm, t, M);
    else if (Wm > G)
    {
        // The window keeps what it holds, [t - G, t), and grows from there.
        growing = true;
        // run has to be rebuilt from the ring, since the settled form keeps its minimum split
        // between suf and pre.
        from = t - G;
        run = none;
        for (int64_t u = from; u < t; ++u)
            run = std::min (run, val[(size_t) (u & M)]);
    }
}

bool MinWindow::atRest() const noexcept
{
    const auto one = [] (double v) { return v == 1.0; };
    // pre is the smallest of this segment so far: 1, or none at a segment's start.
    return ! growing && pre >= 1.0 && std::all_of (val.begin(), val.end(), one)
           && std::all_of (suf.begin(), suf.begin() + G, one);
}

bool GainChannel::atRest (const GainLaw& k) const noexcept
{
    const auto one = [] (double v) { return v == 1.0; };
    if (! (e == 1.0 && slow == 1.0 && s1 == (double) k.S1))
        return false;
    if (k.S2 > 1)
    {
        // The second buffer need only be uniform, not exactly 1, but its kept sum must equal a
        // fresh one to the last bit.
        const double v = b2[0];
        if (! (std::all_of (b2.begin(), b2.begin() + k.S2, [v] (double x) { return x == v; })
               && s2 == detail::GainState::sumOf (b2.data(), k.S2)))
            return false;
    }
    return std::all_of (b1.begin(), b1.begin() + k.S1, one) && std::all_of (rq.begin(), rq.end(), one) && win.atRest();
}

void GainChannel::allocate (int size)
{
    rq.assign ((size_t) size, 1.0);
    win.allocate (size);
    b1.assign ((size_t) size, 1.0);
    b2.assign ((size_t) size, 1.0);
}

void GainChannel::clear (int S1, int S2)
{
    std::fill (rq.begin(), rq.end(), 1.0);
    win.clear();
    followsLeft = false;
    e = slow = g = 1.0;
    std::fill (b1.begin(), b1.end(), 1.0);
    std::fill (b2.begin(), b2.end(), 1.0);
    s1 = S1;
    s2 = S2;
    p1 = p2 = 0;
}

// Both channels must have been allocated with the same size. followsLeft stays as it was, and a
// new state field has to be added here by hand.
void GainChannel::copyFrom (const GainChannel& o) noexcept
{
    std::copy (o.rq.begin(), o.rq.end(), rq.begin());
    std::copy (o.b1.begin(), o.b1.end(), b1.begin());
    std::copy (o.b2.begin(), o.b2.end(), b2.begin());
    std::copy (o.win.val.begin(), o.win.val.end(), win.val.begin());
    std::copy (o.win.suf.begin(), o.win.suf.end(), win.suf.begin());
    win.growing = o.win.growing;
    win.from = o.win.from;
    win.run = o.win.run;
    win.G = o.win.G;
    win.k = o.win.k;
    win.pre = o.win.pre;
    e = o.e;
    slow = o.slow;
    g = o.g;
    s1 = o.s1;
    s2 = o.s2;
    p1 = o.p1;
    p2 = o.p2;
}

// Filling with the current gain keeps the level steady across a length change: g = 0.5 and S1 = 6
// give s1 = 3, whose mean is still 0.5.
void GainChannel::reshape (int S1, int S2)
{
    std::fill (b1.begin(), b1.begin() + S1, g);
    std::fill (b2.begin(), b2.begin() + S2, g);
    s1 = g * S1;
    s2 = g * S2;
    p1 = p2 = 0;
}

// A peak of 2 asks for 0.5; peaks up to 1, zero included, ask for 1, so nothing divides by zero.
LIMIT_VECTOR_CLONES
void hardRequests (double* p, int n) noexcept
{
    using W = Vec<double>;
    const W::type one = W::splat (1.0);
    int i = 0;
    for (; i + W::lanes <= n; i += W::lanes)
        W::st (p + i, one / W::max (W::ld (p + i), one));
    for (; i < n; ++i)
        p[i] = 1.0 / std::max (p[i], 1.0);
}

LIMIT_VECTOR_CLONES
int applyGains (const double* xl, const double* xr, const double* gl, const double* gr, const double* post, int n,
                double* outL, double* outR, double& gLow) noexcept
{
    using W = Vec<double>;
    using V = W::type;
    const V one = W::splat (1.0), minusOne = W::splat (-1.0);
    // The count has a small tolerance, so a product just past 1 through rounding is held but not
    // counted.
    const V over = W::splat (1.000001), under = W::splat (-1.000001);
    // y > 1 gives 1, y < -1 gives -1, anything else (a NaN too) stays.
    const auto hold = [&] (V y) {
        const V c = one < y ? one : y;
        return c < minusOne ? minusOne : c;
    };
    W::lane cut {};
    V low = W::splat (gLow);
    int i = 0;
    for (; i + W::lanes <= n; i += W::lanes)
    {
        const V a = W::ld (gl + i), b = W::ld (gr + i);
        const V ya = W::ld (xl + i) * a, yb = W::ld (xr + i) * b;
        cut -= (ya > over) + (ya < under) + (yb > over) + (yb < under); // each true lane is -1
        const V p = W::ld (post + i);
        W::st (outL + i, hold (ya) * p);
        W::st (outR + i, hold (yb) * p);
        low = W::min (low, W::min (a, b));
    }
    int saf = 0;
    for (int l = 0; l < W::lanes; ++l)
    {
        saf += (int) cut[l];
        gLow = std::min (gLow, low[l]);
    }
    for (; i < n; ++i)
    {
        const double ya = xl[i] * gl[i], yb = xr[i] * gr[i];
        saf += (ya > 1.000001) + (ya < -1.000001) + (yb > 1.000001) + (yb < -1.000001);
        // Holding comes before post, so the output's magnitude cannot exceed post's. The argument
        // order lets a NaN through, matching the vector loop.
        outL[i] = std::max (std::min (ya, 1.0), -1.0) * post[i];
        outR[i] = std::max (std::min (yb, 1.0), -1.0) * post[i];
        gLow = std::min ({ gLow, gl[i], gr[i] });
    }
    return saf;
}

} // namespace limit
