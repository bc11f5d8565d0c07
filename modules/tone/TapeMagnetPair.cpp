/*
 * Runs a block of both tracks through tapeStepPair in place. runTape calls through a pointer set
 * at load to one of two wrappers, and each inlines the same loop, so that the loop is built for
 * that wrapper's instruction set.
 */
#include "TapeMagnetPair.h"

#include "dsp/OvVectorAccess.h"

namespace tape
{

namespace
{
inline __attribute__ ((always_inline)) void runBody (MagnetPair& state, const Curve& cv, Pair* v, int n, const double* bias,
                                                     int shift, Pair* late) noexcept
{
    // A copy the writes to v cannot touch, so it stays in registers.
    MagnetPair t = state;
    if (late != nullptr)
    {
        Pair prev = *late;
        for (int k = 0; k < n; ++k)
        {
            // With a shift of 3, samples 0 to 7 share bias[0], so bias needs ((n - 1) >> shift) +
            // 1 entries.
            t.A = Pair {} + bias[k >> shift];
            const Pair y = tapeStepPair (t, cv, v[k]);
            // Results y0, y1, y2 leave as *late, y0, y1, and y2 is kept for the next run.
            v[k] = prev;
            prev = y;
        }
        *late = prev;
    }
    else
        for (int k = 0; k < n; ++k)
        {
            t.A = Pair {} + bias[k >> shift];
            v[k] = tapeStepPair (t, cv, v[k]);
        }
    state = t;
}

using RunPass = void (*) (MagnetPair&, const Curve&, Pair*, int, const double*, int, Pair*) noexcept;

void runAnywhere (MagnetPair& t, const Curve& cv, Pair* v, int n, const double* bias, int shift, Pair* late) noexcept
{
    runBody (t, cv, v, n, bias, shift, late);
}

#if defined(__x86_64__)
__attribute__ ((target ("avx2,fma"))) void runFused (MagnetPair& t, const Curve& cv, Pair* v, int n, const double* bias,
                                                     int shift, Pair* late) noexcept
{
    runBody (t, cv, v, n, bias, shift, late);
}

const RunPass runPass = ov::simd::hasFusedAvx2() ? runFused : runAnywhere;
#else
const RunPass runPass = runAnywhere;
#endif
} // namespace

void runTape (MagnetPair& t, const Curve& cv, Pair* v, int n, const double* bias, int shift, Pair* late) noexcept
{
    runPass (t, cv, v, n, bias, shift, late);
}

} // namespace tape
