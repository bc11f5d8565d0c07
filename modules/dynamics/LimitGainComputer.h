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

    /** The request r of the sample entering at time t in; out, the gain for the sample leaving. */
    double gainFor (double r, const GainLaw& k, int64_t t) noexcept;

    std::vector<double> rq, qv, b1, b2;
    std::vector<int64_t> qi;
    int64_t qh = 0, qt = 0;
    double e = 1.0, slow = 1.0, g = 1.0;
    double s1 = 1.0, s2 = 1.0;
    int p1 = 0, p2 = 0;
};

inline double GainChannel::gainFor (double r, const GainLaw& k, int64_t t) noexcept
{
    const int M = k.RM;
    rq[(size_t) (t & M)] = r;
    const double rd = rq[(size_t) ((t - k.q) & M)];

    // Sliding minimum of the last Wm delayed requests: the queue keeps, oldest first, the
    // requests that are still the smallest after their own time.
    while (qt > qh && qv[(size_t) ((qt - 1) & M)] >= rd)
        --qt;
    qv[(size_t) (qt & M)] = rd;
    qi[(size_t) (qt & M)] = t;
    ++qt;
    while (qi[(size_t) (qh & M)] <= t - k.Wm)
        ++qh;
    const double m = qv[(size_t) (qh & M)];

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
        const double old = b1[(size_t) p1];
        b1[(size_t) p1] = e;
        if (++p1 < k.S1)
            s1 += e - old;
        else
        {
            p1 = 0;
            double sum = 0.0;
            for (int j = 0; j < k.S1; ++j)
                sum += b1[(size_t) j];
            s1 = sum; // made afresh once per turn, so rounding cannot build up
        }
        y = s1 * k.i1;
    }
    if (k.S2 > 1)
    {
        const double old = b2[(size_t) p2];
        b2[(size_t) p2] = y;
        if (++p2 < k.S2)
            s2 += y - old;
        else
        {
            p2 = 0;
            double sum = 0.0;
            for (int j = 0; j < k.S2; ++j)
                sum += b2[(size_t) j];
            s2 = sum;
        }
        y = s2 * k.i2;
    }
    y = std::min (y, 1.0);
    g = y;
    return y;
}

} // namespace limit
