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

    std::vector<double> rq, qv, b1, b2;
    std::vector<int64_t> qi;
    int64_t qh = 0, qt = 0;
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
        : rq (c.rq.data()), qv (c.qv.data()), b1 (c.b1.data()), b2 (c.b2.data()), qi (c.qi.data()),
          qh (c.qh), qt (c.qt), e (c.e), slow (c.slow), g (c.g), s1 (c.s1), s2 (c.s2), p1 (c.p1), p2 (c.p2)
    {
    }

    void store (GainChannel& c) const noexcept
    {
        c.qh = qh;
        c.qt = qt;
        c.e = e;
        c.slow = slow;
        c.g = g;
        c.s1 = s1;
        c.s2 = s2;
        c.p1 = p1;
        c.p2 = p2;
    }

    /** The request r of the sample entering at time t in; out, the gain for the sample leaving. */
    double step (double r, const GainLaw& k, int64_t t) noexcept
    {
        const int64_t M = k.RM;
        rq[t & M] = r;
        const double rd = rq[(t - k.q) & M];

        // Sliding minimum of the last Wm delayed requests: the queue keeps, oldest first, the
        // requests that are still the smallest after their own time.
        while (qt > qh && qv[(qt - 1) & M] >= rd)
            --qt;
        qv[qt & M] = rd;
        qi[qt & M] = t;
        ++qt;
        while (qi[qh & M] <= t - k.Wm)
            ++qh;
        const double m = qv[qh & M];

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

        double y;
        {
            const double old = b1[p1];
            b1[p1] = e;
            if (++p1 < k.S1)
                s1 += e - old;
            else
            {
                p1 = 0;
                double sum = 0.0;
                for (int j = 0; j < k.S1; ++j)
                    sum += b1[j];
                s1 = sum; // made afresh once per turn, so rounding cannot build up
            }
            y = s1 * k.i1;
        }
        if (k.S2 > 1)
        {
            const double old = b2[p2];
            b2[p2] = y;
            if (++p2 < k.S2)
                s2 += y - old;
            else
            {
                p2 = 0;
                double sum = 0.0;
                for (int j = 0; j < k.S2; ++j)
                    sum += b2[j];
                s2 = sum;
            }
            y = s2 * k.i2;
        }
        y = std::min (y, 1.0);
        g = y;
        return y;
    }

    double* rq;
    double* qv;
    double* b1;
    double* b2;
    int64_t* qi;
    int64_t qh, qt;
    double e, slow, g, s1, s2;
    int p1, p2;
};
} // namespace detail

inline void GainChannel::run (GainChannel& left, GainChannel& right, const double* ra, const double* rb, int n,
                              const GainLaw& k, int64_t t, double* ga, double* gb) noexcept
{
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

} // namespace limit
