#include "GateSlideMax.h"

#include <algorithm>

namespace gate
{

SlideMax::SlideMax()
    : v ((size_t) size, 0.0), at ((size_t) size, 0.0), block ((size_t) size, 0.0), fromHere ((size_t) size + 1, 0.0)
{
}

void SlideMax::clear() noexcept
{
    head = tail = cnt = 0;
    t = 0.0;
    span = 0;
}

void SlideMax::pushAll (const double* x, double* out, int n, int W) noexcept
{
    if (W + 1 != span)
    {
        span = W + 1;
        pos = 0;
        blockMax = 0.0;
        std::fill (fromHere.begin(), fromHere.end(), 0.0);
    }
    double* b = block.data();
    double* f = fromHere.data();
    int p = pos;
    double m = blockMax;
    for (int i = 0; i < n; ++i)
    {
        const double xi = x[i];
        b[p] = xi;
        m = std::max (m, xi);
        out[i] = std::max (m, f[p + 1]);
        if (++p == span)
        {
            double s = 0.0;
            for (int j = span - 1; j >= 0; --j)
            {
                s = std::max (s, b[j]);
                f[j] = s;
            }
            p = 0;
            m = 0.0;
        }
    }
    pos = p;
    blockMax = m;
}

} // namespace gate
