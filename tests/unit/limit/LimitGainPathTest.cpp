#include "dynamics/LimitGainComputer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{

/** The gain path written out plainly, one sample at a time, with the sliding minimum as a
    monotonic queue of values and times that drops what falls out of the window. */
struct PlainGain
{
    explicit PlainGain (int size)
        : rq ((size_t) size, 1.0), qv ((size_t) size, 0.0), b1 ((size_t) size, 1.0), b2 ((size_t) size, 1.0),
          qi ((size_t) size, 0)
    {
    }

    void clear (int S1, int S2)
    {
        std::fill (rq.begin(), rq.end(), 1.0);
        qh = qt = 0;
        e = slow = g = 1.0;
        std::fill (b1.begin(), b1.end(), 1.0);
        std::fill (b2.begin(), b2.end(), 1.0);
        s1 = S1;
        s2 = S2;
        p1 = p2 = 0;
    }

    void reshape (int S1, int S2)
    {
        std::fill (b1.begin(), b1.begin() + S1, g);
        std::fill (b2.begin(), b2.begin() + S2, g);
        s1 = g * S1;
        s2 = g * S2;
        p1 = p2 = 0;
    }

    double gainFor (double r, const limit::GainLaw& k, int64_t t)
    {
        const int64_t M = k.RM;
        rq[(size_t) (t & M)] = r;
        const double rd = rq[(size_t) ((t - k.q) & M)];
        while (qt > qh && qv[(size_t) ((qt - 1) & M)] >= rd)
            --qt;
        qv[(size_t) (qt & M)] = rd;
        qi[(size_t) (qt & M)] = t;
        ++qt;
        while (qi[(size_t) (qh & M)] <= t - k.Wm)
            ++qh;
        const double m = qv[(size_t) (qh & M)];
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
                    e = std::min (std::max (e * k.kF, e + (slow - e) * k.aX), slow);
                else
                {
                    e += (slow - e) * k.aF;
                    if (slow - e < 1e-9)
                        e = slow;
                }
            }
            e = std::min (e, m);
        }
        const auto average = [] (std::vector<double>& b, int& p, double& s, int S, double x) {
            const double old = b[(size_t) p];
            b[(size_t) p] = x;
            if (++p < S)
                s += x - old;
            else
            {
                p = 0;
                s = 0.0;
                for (int j = 0; j < S; ++j)
                    s += b[(size_t) j];
            }
        };
        average (b1, p1, s1, k.S1, e);
        double y = s1 * k.i1;
        if (k.S2 > 1)
        {
            average (b2, p2, s2, k.S2, y);
            y = s2 * k.i2;
        }
        g = std::min (y, 1.0);
        return g;
    }

    std::vector<double> rq, qv, b1, b2;
    std::vector<int64_t> qi;
    int64_t qh = 0, qt = 0;
    double e = 1.0, slow = 1.0, g = 1.0, s1 = 1.0, s2 = 1.0;
    int p1 = 0, p2 = 0;
};

} // namespace

// The block gain path against the plain one, on requests with dips of every depth and length,
// while the window, the wait, the averages and the release change between blocks of every
// length, stretches run fully linked (one path for both channels while they have been linked
// since the last clear) or apart, and the state is cleared now and then: the same gains, to
// rounding.
TEST (LimitGainPath, BlocksMatchThePlainQueue)
{
    const int size = 1024;
    limit::GainChannel chan[2];
    for (auto& c : chan)
        c.allocate (size);
    std::vector<PlainGain> plain (2, PlainGain (size));

    std::mt19937 rng (11);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    limit::GainLaw k;
    k.RM = size - 1;
    const auto pickLaw = [&] {
        k.q = (int) (u (rng) * 200.0);
        k.Wm = 3 + (int) (u (rng) * 300.0);
        const int S1 = 1 + (int) (u (rng) * 80.0), S2 = u (rng) < 0.5 ? 1 : 1 + (int) (u (rng) * 80.0);
        if (S1 != k.S1 || S2 != k.S2)
        {
            for (int c = 0; c < 2; ++c)
            {
                chan[c].reshape (S1, S2);
                plain[(size_t) c].reshape (S1, S2);
            }
            k.S1 = S1;
            k.S2 = S2;
            k.i1 = 1.0 / S1;
            k.i2 = 1.0 / S2;
        }
        k.autoRelease = u (rng) < 0.7;
        k.lin = u (rng) < 0.3;
        k.aF = 0.001 + 0.05 * u (rng);
        k.kF = 1.0 + 0.001 * u (rng);
        k.aX = 0.0005 * u (rng);
        k.aSA = 0.002 * u (rng);
        k.aSR = 0.0001 * u (rng);
    };
    for (int c = 0; c < 2; ++c)
    {
        chan[c].clear (1, 1);
        plain[(size_t) c].clear (1, 1);
    }

    int64_t t = 0;
    bool twins = true;
    double dip[2] = { 1.0, 1.0 };
    double worst = 0.0;
    for (int block = 0; block < 3000; ++block)
    {
        if (block % 7 == 0)
            pickLaw();
        if (block % 200 == 199)
        {
            for (int c = 0; c < 2; ++c)
            {
                chan[c].clear (k.S1, k.S2);
                plain[(size_t) c].clear (k.S1, k.S2);
            }
            t = 0;
            twins = true;
        }
        const int n = 1 + (int) (u (rng) * 128.0);
        double r[2][128] {}, got[2][128] {};
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
            {
                // Mostly no reduction, with dips that come and hold for a while.
                if (u (rng) < 0.01)
                    dip[c] = u (rng) < 0.5 ? 1.0 : 0.2 + 0.8 * u (rng);
                r[c][i] = dip[c] < 1.0 && u (rng) < 0.6 ? dip[c] * (0.9 + 0.1 * u (rng)) : 1.0;
            }
        // Fully linked stretches: both ask the smaller. While the two have run linked since they
        // were cleared, one path serves both.
        const bool linked = block % 200 < 60 || block % 200 > 150;
        if (linked)
            for (int i = 0; i < n; ++i)
                r[0][i] = r[1][i] = std::min (r[0][i], r[1][i]);
        if (linked && twins)
        {
            limit::GainChannel::runLinked (chan[0], chan[1], r[0], n, k, t, got[0]);
            for (int i = 0; i < n; ++i)
                got[1][i] = got[0][i];
        }
        else
        {
            limit::GainChannel::run (chan[0], chan[1], r[0], r[1], n, k, t, got[0], got[1]);
            twins = false;
        }
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const double want = plain[(size_t) c].gainFor (r[c][i], k, t + i);
                worst = std::max (worst, std::abs (got[c][i] - want));
                ASSERT_NEAR (got[c][i], want, 1e-12) << "block " << block << " sample " << i << " channel " << c;
            }
        t += n;
    }
    EXPECT_LT (worst, 1e-12);
}
