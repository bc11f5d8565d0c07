#include "LimitGainComputer.h"

#include "LimitVector.h"

#include <algorithm>

namespace limit
{

void MinWindow::allocate (int size)
{
    val.assign ((size_t) size, 1.0);
    suf.assign ((size_t) size + 1, none);
    clear();
}

void MinWindow::clear() noexcept
{
    growing = true;
    from = 0;
    run = none;
    G = k = 0;
    pre = none;
}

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
        from = t - G;
        run = none;
        for (int64_t u = from; u < t; ++u)
            run = std::min (run, val[(size_t) (u & M)]);
    }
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
    e = slow = g = 1.0;
    std::fill (b1.begin(), b1.end(), 1.0);
    std::fill (b2.begin(), b2.end(), 1.0);
    s1 = S1;
    s2 = S2;
    p1 = p2 = 0;
}

void GainChannel::reshape (int S1, int S2)
{
    std::fill (b1.begin(), b1.begin() + S1, g);
    std::fill (b2.begin(), b2.begin() + S2, g);
    s1 = g * S1;
    s2 = g * S2;
    p1 = p2 = 0;
}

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

} // namespace limit
