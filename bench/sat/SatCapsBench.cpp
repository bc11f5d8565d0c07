// caps Saturate (the C* Audio Plugin Suite's 8x oversampled static curves, a LADSPA plug-in) on
// the same programme as the saturator's own figures, for the comparison a user would make: two
// mono instances for stereo, gain 10 dB like our default drive. Prints "not installed" when the
// suite (Debian's caps package) or the LADSPA header is missing.

#include "Bench.h"
#include "Signals.h"

#include <cstdio>
#include <string>
#include <vector>

#if __has_include(<ladspa.h>)
    #include <dlfcn.h>
    #include <ladspa.h>
    #define SAT_BENCH_HAS_LADSPA 1
#else
    #define SAT_BENCH_HAS_LADSPA 0
#endif

namespace
{
#if SAT_BENCH_HAS_LADSPA
constexpr double rate = 48000.0;
constexpr int seconds = 2;

/** The Saturate descriptor from the suite, or null. The library stays loaded for the program. */
const LADSPA_Descriptor* capsSaturate()
{
    void* lib = dlopen ("/usr/lib/ladspa/caps.so", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr)
        return nullptr;
    auto list = (LADSPA_Descriptor_Function) dlsym (lib, "ladspa_descriptor");
    if (list == nullptr)
        return nullptr;
    for (unsigned long i = 0;; ++i)
    {
        const LADSPA_Descriptor* d = list (i);
        if (d == nullptr)
            return nullptr;
        if (std::string (d->Label) == "Saturate")
            return d;
    }
}

double msPerSecond (const LADSPA_Descriptor* d, int block)
{
    const int n = (int) rate * seconds;
    auto in = testsig::sine (220.0, rate, n, 0.5);
    const auto noise = testsig::noise (n, 0.1f, 5);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] += noise[(size_t) i];

    // Controls by port name: mode at its default, gain 10 dB, no bias.
    float mode = 1.0f, gain = 10.0f, bias = 0.0f;
    std::vector<float> inBuf ((size_t) block), outBuf[2] { std::vector<float> ((size_t) block), std::vector<float> ((size_t) block) };
    LADSPA_Handle h[2];
    for (int c = 0; c < 2; ++c)
    {
        h[c] = d->instantiate (d, (unsigned long) rate);
        for (unsigned long p = 0; p < d->PortCount; ++p)
        {
            const std::string name = d->PortNames[p];
            if (name == "mode")
                d->connect_port (h[c], p, &mode);
            else if (name.rfind ("gain", 0) == 0)
                d->connect_port (h[c], p, &gain);
            else if (name == "bias")
                d->connect_port (h[c], p, &bias);
            else if (name == "in")
                d->connect_port (h[c], p, inBuf.data());
            else if (name == "out")
                d->connect_port (h[c], p, outBuf[c].data());
        }
        if (d->activate != nullptr)
            d->activate (h[c]);
    }
    const double cpu = bench::medianCpuSeconds ([&] {
        for (int off = 0; off + block <= n; off += block)
        {
            std::copy (in.begin() + off, in.begin() + off + block, inBuf.begin());
            for (int c = 0; c < 2; ++c)
                d->run (h[c], (unsigned long) block);
        }
        bench::keep (outBuf[0][0] + outBuf[1][0]);
    }, 3);
    for (auto handle : h)
        d->cleanup (handle);
    return cpu * 1000.0 / seconds;
}
#endif
} // namespace

BRELM_BENCH ("sat.peer.caps")
{
#if SAT_BENCH_HAS_LADSPA
    if (const LADSPA_Descriptor* d = capsSaturate())
    {
        for (int block : { 64, 512 })
            bench::print ("sat.peer.capsSaturate.gain10.block" + std::to_string (block), msPerSecond (d, block), "ms/s");
        return;
    }
#endif
    std::printf ("sat.peer.capsSaturate: not installed\n");
}
