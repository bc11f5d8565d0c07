#include "LimitGainComputer.h"

#include <algorithm>

namespace limit
{

void GainChannel::allocate (int size)
{
    rq.assign ((size_t) size, 1.0);
    qv.assign ((size_t) size, 0.0);
    qi.assign ((size_t) size, 0);
    b1.assign ((size_t) size, 1.0);
    b2.assign ((size_t) size, 1.0);
}

void GainChannel::clear (int S1, int S2)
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

void GainChannel::reshape (int S1, int S2)
{
    std::fill (b1.begin(), b1.begin() + S1, g);
    std::fill (b2.begin(), b2.begin() + S2, g);
    s1 = g * S1;
    s2 = g * S2;
    p1 = p2 = 0;
}

} // namespace limit
