#pragma once

// A tiny benchmark registry: each BRELM_BENCH body prints "name: value unit" lines through
// bench::print. CPU time is the calling thread's, not wall clock.

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace bench
{

struct Entry
{
    std::string name;
    std::function<void()> run;
};

std::vector<Entry>& registry();

struct Registrar
{
    Registrar (const char* name, std::function<void()> fn) { registry().push_back ({ name, std::move (fn) }); }
};

/** Seconds of CPU time used by this thread. */
inline double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1e-9;
}

/** Runs fn repeatedly and returns the median CPU seconds of `runs` timed runs after one warm-up. */
double medianCpuSeconds (const std::function<void()>& fn, int runs = 5);

/** medianCpuSeconds of one pass over x, a value at a time: step (v) for each v, what the steps
    give summed and kept. */
template <typename T, typename Step>
double medianOverSamples (const std::vector<T>& x, Step&& step, int runs = 5);

/** medianCpuSeconds of one pass over `total` samples in blocks of `size` (whole blocks only):
    block (offset) for each, what the blocks give summed and kept. */
template <typename Block>
double medianOverBlocks (int total, int size, Block&& block, int runs = 5);

void print (const std::string& name, double value, const std::string& unit);

/** Adds, for every module of the registry, an entry "<id>.worst_block_192k_64": the slowest
    single 64-sample block over 3 s of pink noise at 192 kHz on the module's heaviest settings,
    in percent of the block's duration. */
void registerWorstBlocks();

/** Keeps the optimiser from discarding a computed value. */
void keep (double value);

template <typename T, typename Step>
double medianOverSamples (const std::vector<T>& x, Step&& step, int runs)
{
    return medianCpuSeconds ([&] {
        double acc = 0.0;
        for (const T& v : x)
            acc += step (v);
        keep (acc);
    }, runs);
}

template <typename Block>
double medianOverBlocks (int total, int size, Block&& block, int runs)
{
    return medianCpuSeconds ([&] {
        double acc = 0.0;
        for (int at = 0; at + size <= total; at += size)
            acc += block (at);
        keep (acc);
    }, runs);
}

} // namespace bench

#define BRELM_BENCH_CAT2(a, b) a##b
#define BRELM_BENCH_CAT(a, b) BRELM_BENCH_CAT2 (a, b)
#define BRELM_BENCH(name)                                                                              \
    static void BRELM_BENCH_CAT (benchBody_, __LINE__)();                                            \
    static const bench::Registrar BRELM_BENCH_CAT (benchReg_, __LINE__) (name, &BRELM_BENCH_CAT (benchBody_, __LINE__)); \
    static void BRELM_BENCH_CAT (benchBody_, __LINE__)()
