#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace limit
{

/** The shape of the gain path in force for a block, shared by both channels. */
struct GainLaw
{
    int RM = 0;          ///< ring mask
    int q = 0;           ///< samples the requests wait before the sliding minimum
    int Wm = 3;          ///< length of the sliding-minimum window
    int S1 = 1, S2 = 1;  ///< lengths of the two moving averages
    double i1 = 1.0, i2 = 1.0;
    bool autoRelease = false, lin = false;
    double aF = 1.0, kF = 1.0, aX = 0.0, aSA = 0.0, aSR = 0.0;
};

/** Requests without a knee, in place: 1 for a peak at or under the ceiling (1.0), else 1 / peak. */
void hardRequests (double* p, int n) noexcept;

/** The smallest of the delayed requests in a sliding window of Wm samples, exactly as a queue
    that drops what falls out of the window gives it: when Wm shrinks the window shrinks at once,
    when it grows the window grows one sample at a time (what was dropped stays dropped).

    While the window length is settled, time runs in segments of that length: a window is the
    current segment so far plus the tail of the one before, so its minimum is the running
    minimum of the first and the suffix minimum of the second (made once per segment). While it
    grows, the window starts at a fixed time and the minimum is a running one. No search and
    no data-dependent branch per sample. */
struct MinWindow
{
    static constexpr double none = 1e300; ///< above every request

    std::vector<double> val; ///< the delayed requests, by time (ring)
    std::vector<double> suf; ///< settled: suf[j], the smallest of the previous segment from j on
    bool growing = true;
    int64_t from = 0;        ///< growing: the first time in the window
    double run = none;       ///< growing: the smallest since from
    int G = 0, k = 0;        ///< settled: window and segment length, position in the segment
    double pre = none;       ///< settled: the smallest of this segment so far

    void allocate (int size);
    /** An empty window that starts at time 0. */
    void clear() noexcept;
    /** The window length for the samples from time t on (at the start of a block). */
    void resize (int Wm, int64_t t, int64_t M) noexcept;
    /** The window [t - W, t) becomes the previous segment of a settled window of W. */
    void settle (int W, int64_t t, int64_t M) noexcept;
    /** Settled, with every delayed request held "no reduction" (1): fed more of them it stays
        as it is wherever its segment stands. */
    bool atRest() const noexcept;
};

/** The gains applied to the delayed samples of both channels: y = x * g, held to +-1 (the last
    clamp, which catches what moving settings let through), then times post[i] into outL and
    outR. Returns how many samples the clamp cut by more than 1.000001; lowers gLow to the
    smallest gain. */
int applyGains (const double* xl, const double* xr, const double* gl, const double* gr, const double* post, int n,
                double* outL, double* outR, double& gLow) noexcept;

/** One channel's gain path: delayed requests, sliding minimum, release, moving averages. */
class GainChannel
{
public:
    void allocate (int size);
    /** Back to no reduction, with moving averages of S1 and S2 samples. */
    void clear (int S1, int S2);
    /** New moving-average lengths, each ring filled with the last gain. */
    void reshape (int S1, int S2);

    /** Both channels over a block: the requests ra[i] and rb[i] of the samples entering at
        times t + i in; out, ga[i] and gb[i], the gains for the samples leaving then. The outputs
        may be the inputs. The channels run side by side, so their chains of steps overlap. */
    static void run (GainChannel& left, GainChannel& right, const double* ra, const double* rb, int n,
                     const GainLaw& k, int64_t t, double* ga, double* gb) noexcept;

    /** Both channels fully linked, so asking the same: r[i] in, g[i] out for both. Only the left
        one runs; the right one follows it (its own state is taken over from the left when the
        channels next run apart). g may be r. */
    static void runLinked (GainChannel& left, GainChannel& right, const double* r, int n, const GainLaw& k,
                           int64_t t, double* g) noexcept;

    /** The state of another channel of the same size, taken over. */
    void copyFrom (const GainChannel& other) noexcept;

    /** At rest on requests of "no reduction": every request and delayed request in the rings is
        1, release state and slow follower at 1, each moving average's ring uniform and its sum
        the one made afresh. More such requests then change nothing, so the channel may stand
        still while its time and positions do not move. */
    bool atRest (const GainLaw& k) const noexcept;

    /** This channel's state is the left one's (see runLinked). */
    bool followsLeft = false;

    std::vector<double> rq, b1, b2;
    MinWindow win;
    double e = 1.0, slow = 1.0, g = 1.0;
    double s1 = 1.0, s2 = 1.0;
    int p1 = 0, p2 = 0;
};

namespace detail
{
/** One channel's gain state, held in locals for a block, so that stores into its rings cannot be
    taken for changes to it. */
struct GainState
{
    explicit GainState (GainChannel& c) noexcept
        : rq (c.rq.data()), b1 (c.b1.data()), b2 (c.b2.data()), val (c.win.val.data()), suf (c.win.suf.data()),
          from (c.win.from), run (c.win.run), pre (c.win.pre), e (c.e), slow (c.slow), g (c.g), s1 (c.s1), s2 (c.s2),
          G (c.win.G), at (c.win.k), p1 (c.p1), p2 (c.p2), growing (c.win.growing), owner (c)
    {
    }

    void store (GainChannel& c) const noexcept
    {
        c.win.from = from;
        c.win.run = run;
        c.win.pre = pre;
        c.win.G = G;
        c.win.k = at;
        c.win.growing = growing;
        c.e = e;
        c.slow = slow;
        c.g = g;
        c.s1 = s1;
        c.s2 = s2;
        c.p1 = p1;
        c.p2 = p2;
    }

    /** The request r of the sample entering at time t in; out, the gain for the sample leaving. */
    __attribute__ ((always_inline)) double step (double r, const GainLaw& k, int64_t t) noexcept
    {
        const int64_t M = k.RM;
        rq[t & M] = r;
        const double rd = rq[(t - k.q) & M];

        // The smallest of the delayed requests in the window.
        val[t & M] = rd;
        double m;
        if (! growing)
        {
            pre = std::min (pre, rd);
            m = std::min (pre, suf[at + 1]);
            if (++at == G)
            {
                // This segment becomes the previous one.
                double low = MinWindow::none;
                for (int j = G - 1; j >= 0; --j)
                    suf[j] = low = std::min (val[(t - G + 1 + j) & M], low);
                at = 0;
                pre = MinWindow::none;
            }
        }
        else
        {
            run = std::min (run, rd);
            m = run;
            if (t + 2 - from >= k.Wm)
            {
                // The next window is the full length: settle.
                owner.win.settle (k.Wm, t + 1, M);
                G = owner.win.G;
                at = 0;
                pre = MinWindow::none;
                growing = false;
            }
        }

        // The slow follower goes down with lasting reduction and comes back up slower still.
        if (k.autoRelease)
        {
            if (m < slow)
                slow += (m - slow) * k.aSA;
            else
            {
                slow += (1.0 - slow) * k.aSR;
                if (slow > 0.999999999)
                    slow = 1.0;
            }
        }
        else
            slow = 1.0;

        if (m <= e)
            e = m;
        else
        {
            if (e < slow)
            {
                if (k.lin)
                {
                    const double up = e + (slow - e) * k.aX;
                    e = std::max (e * k.kF, up);
                    e = std::min (e, slow);
                }
                else
                {
                    e += (slow - e) * k.aF;
                    if (slow - e < 1e-9)
                        e = slow;
                }
            }
            e = std::min (e, m);
        }

        double y = boxStep (b1, p1, s1, k.S1, e) * k.i1;
        if (k.S2 > 1)
            y = boxStep (b2, p2, s2, k.S2, y) * k.i2;
        y = std::min (y, 1.0);
        g = y;
        return y;
    }

    /** One step of a running box sum over the S values of ring b: x takes the place of the oldest
        at p, and the sum s moves by the difference, made afresh once per turn of the ring so
        that rounding cannot build up. Returns the new sum. */
    static double boxStep (double* b, int& p, double& s, int S, double x) noexcept
    {
        const double old = b[p];
        b[p] = x;
        if (++p < S)
            s += x - old;
        else
        {
            p = 0;
            s = sumOf (b, S);
        }
        return s;
    }

    /** The sum of x[0..n), in four running sums so the additions overlap. */
    static double sumOf (const double* x, int n) noexcept
    {
        double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            a0 += x[j];
            a1 += x[j + 1];
            a2 += x[j + 2];
            a3 += x[j + 3];
        }
        for (; j < n; ++j)
            a0 += x[j];
        return (a0 + a1) + (a2 + a3);
    }

    double* rq;
    double* b1;
    double* b2;
    double* val;
    double* suf;
    int64_t from;
    double run, pre;
    double e, slow, g, s1, s2;
    int G, at, p1, p2;
    bool growing;
    GainChannel& owner;
};
} // namespace detail

inline void GainChannel::run (GainChannel& left, GainChannel& right, const double* ra, const double* rb, int n,
                              const GainLaw& law, int64_t t, double* ga, double* gb) noexcept
{
    const GainLaw k = law; // a local copy, which the stores into the rings cannot touch
    if (right.followsLeft)
    {
        right.copyFrom (left);
        right.followsLeft = false;
    }
    left.win.resize (k.Wm, t, k.RM);
    right.win.resize (k.Wm, t, k.RM);
    detail::GainState a (left), b (right);
    for (int i = 0; i < n; ++i, ++t)
    {
        const double x = a.step (ra[i], k, t);
        const double y = b.step (rb[i], k, t);
        ga[i] = x;
        gb[i] = y;
    }
    a.store (left);
    b.store (right);
}

inline void GainChannel::runLinked (GainChannel& left, GainChannel& right, const double* r, int n, const GainLaw& law,
                                    int64_t t, double* g) noexcept
{
    const GainLaw k = law;
    left.win.resize (k.Wm, t, k.RM);
    right.followsLeft = true;
    detail::GainState a (left);
    for (int i = 0; i < n; ++i, ++t)
        g[i] = a.step (r[i], k, t);
    a.store (left);
}

} // namespace limit
