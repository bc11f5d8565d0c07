#include "GateSlideMax.h"

namespace gate
{

SlideMax::SlideMax() : v ((size_t) size, 0.0), at ((size_t) size, 0.0) {}

void SlideMax::clear() noexcept
{
    head = tail = cnt = 0;
    t = 0.0;
}

} // namespace gate
