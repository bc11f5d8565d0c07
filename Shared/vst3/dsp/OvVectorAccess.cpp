/*
 * Asks the processor at run time which vector instructions it can run; builds outside x86-64 GCC
 * or Clang answer false.
 */
#include "OvVectorAccess.h"

namespace ov::simd
{

bool hasAvx2() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

bool hasFusedAvx2() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    return hasAvx2() && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

} // namespace ov::simd
