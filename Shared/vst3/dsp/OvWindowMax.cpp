#include "OvWindowMax.h"

namespace ov
{

void WindowMax::turn() noexcept
{
    double s = 0.0;
    for (int j = span - 1; j >= 0; --j)
    {
        s = std::max (s, block[(size_t) j]);
        fromHere[(size_t) j] = s;
    }
    pos = 0;
    blockMax = 0.0;
}

void WindowMax::pushAll (const double* x, double* out, int n) noexcept
{
    // The running values in locals, so that the stores into the block never make them read again.
    double* b = block.data();
    const double* f = fromHere.data();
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
            pos = p;
            turn();
            p = 0;
            m = 0.0;
        }
    }
    pos = p;
    blockMax = m;
}

} // namespace ov
