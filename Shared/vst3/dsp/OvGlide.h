#pragma once

#include <cmath>

namespace ov
{

/** One step of a glide: cur moved the share k of the way toward target, and the target itself
    once the step lands within snap of it. */
inline double glide (double cur, double target, double k, double snap) noexcept
{
    const double next = cur + (target - cur) * k;
    return std::abs (target - next) < snap ? target : next;
}

/** glide() whose snap is the share `within` of the target (for positive targets such as gains):
    the target once the step lands within within x target of it. */
inline double glideRelative (double cur, double target, double k, double within) noexcept
{
    const double next = cur + (target - cur) * k;
    return std::abs (target - next) < within * target ? target : next;
}

} // namespace ov
