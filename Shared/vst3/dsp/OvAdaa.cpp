/*
 * Puts the averager into a known state, at a working point or at zero, before flat() runs.
 */
#include "OvAdaa.h"

#include <algorithm>
#include <iterator>

namespace ov
{

void Adaa::reset (double b, Curve F)
{
    std::fill (std::begin (z), std::end (z), 0.0);
    zi = 0;
    x1 = b;
    F1 = F (b);
    primed = true;
}

void Adaa::clear()
{
    std::fill (std::begin (z), std::end (z), 0.0);
    zi = 0;
    x1 = 0.0;
    F1 = 0.0;
    primed = false;
}

} // namespace ov
