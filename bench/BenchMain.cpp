/*
 * Runs the entries that static registrars queued before main, or just those whose registered name,
 * not printed name, contains the first argument.
 */
#include "Bench.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bench
{

std::vector<Entry>& registry()
{
    // Built on first call, so registrars in other files can add entries in any initialisation
    // order.
    static std::vector<Entry> entries;
    return entries;
}

double medianCpuSeconds (const std::function<void()>& fn, int runs)
{
    fn();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const auto t0 = threadCpuSeconds();
        fn();
        times.push_back (threadCpuSeconds() - t0);
    }
    std::sort (times.begin(), times.end());
    // Needs runs of at least 1; 5 runs give index 2, an even count the upper middle.
    return times[times.size() / 2];
}

void print (const std::string& name, double value, const std::string& unit)
{
    std::printf ("%s: %.4g %s\n", name.c_str(), value, unit.c_str());
    std::fflush (stdout);
}

static volatile double sink = 0.0;
void keep (double value) { sink = sink + value; }

} // namespace bench

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Must precede the loop, since growing the vector would invalidate its iterators.
    bench::registerWorstBlocks();
    const char* filter = argc > 1 ? argv[1] : nullptr;
    for (const auto& e : bench::registry())
        if (filter == nullptr || std::strstr (e.name.c_str(), filter) != nullptr)
            e.run();
    return 0;
}
