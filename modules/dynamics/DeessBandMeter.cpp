#include "DeessBandMeter.h"

#include <algorithm>
#include <cmath>

namespace deess
{

BandMeter::BandMeter() : ring (new std::atomic<float>[(size_t) maxSize])
{
    for (int i = 0; i < maxSize; ++i)
        ring[(size_t) i].store (0.0f, std::memory_order_relaxed);
}

void BandMeter::start (double sampleRate)
{
    const std::lock_guard<std::mutex> guard (lock);
    N = sampleRate > 60000.0 ? 4096 : 2048;
    mask = N - 1;
    pos = 0;
    publishedPos.store (0, std::memory_order_release);
    for (int i = 0; i < maxSize; ++i)
        ring[(size_t) i].store (0.0f, std::memory_order_relaxed);

    plan = std::make_unique<ov::Fft> (N);
    re.assign ((size_t) N, 0.0);
    im.assign ((size_t) N, 0.0);
    win.assign ((size_t) N, 0.0);
    cum.assign ((size_t) (N / 2 + 2), 0.0);
    edge.assign ((size_t) bandCount + 1, 0.0);

    const double pi = 3.14159265358979323846;
    for (int i = 0; i < N; ++i)
        win[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * pi * i / N);
    // Edges from 20 Hz to 20 kHz in bins; the half bin puts each edge between two bins.
    for (int j = 0; j <= bandCount; ++j)
        edge[(size_t) j] = std::min ((double) (N / 2),
                                     std::max (0.5, 20.0 * std::pow (1000.0, (double) j / bandCount) * N / sampleRate + 0.5));
}

int BandMeter::size()
{
    const std::lock_guard<std::mutex> guard (lock);
    return N;
}

bool BandMeter::bandsInto (float* out)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (plan == nullptr)
        return false;

    // The last N samples, oldest first.
    const int from = publishedPos.load (std::memory_order_acquire);
    for (int i = 0; i < N; ++i)
    {
        re[(size_t) i] = (double) ring[(size_t) ((from + i) & (N - 1))].load (std::memory_order_relaxed) * win[(size_t) i];
        im[(size_t) i] = 0.0;
    }
    plan->transform (re.data(), im.data(), false);

    // Power summed from bin 1 up, scaled so that the bins a windowed sine spreads over add up
    // to its peak level squared.
    const int half = N / 2;
    const double k = 16.0 / ((double) N * (double) N * 1.5);
    cum[0] = cum[1] = 0.0;
    for (int b = 1; b < half; ++b)
        cum[(size_t) b + 1] = cum[(size_t) b] + (re[(size_t) b] * re[(size_t) b] + im[(size_t) b] * im[(size_t) b]) * k;
    cum[(size_t) half + 1] = cum[(size_t) half];

    double previous = 0.0;
    for (int j = 0; j <= bandCount; ++j)
    {
        const double x = edge[(size_t) j];
        const int i0 = (int) std::floor (x);
        const double v = cum[(size_t) i0] + (x - i0) * (cum[(size_t) i0 + 1] - cum[(size_t) i0]);
        if (j >= 1)
        {
            const double p = v - previous;
            out[j - 1] = p > 0.0 ? (float) p : 0.0f; // not-a-number fails the test too
        }
        previous = v;
    }
    return true;
}

} // namespace deess
