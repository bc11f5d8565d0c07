/*
 * Turns the EQ's output into band levels for a display. Samples go from feed() through the FIFO
 * into a ring of the newest fftSize samples; idle() windows and transforms that ring and folds its
 * bins into bands, and report() hands out the result. The band table depends on the sample rate,
 * so prepare() rebuilds it and has the centres sent again.
 */
#include "EqAnalyser.h"

#include <algorithm>
#include <cmath>

namespace quarl
{

Analyser::Analyser()
{
    fifoData.allocate ((size_t) fifoSize, true);
    work.allocate ((size_t) (2 * fftSize), true);
    window.assign ((size_t) fftSize, 0.0f);
    history.assign ((size_t) fftSize, 0.0f);
    bands.reserve (64);
    levels.reserve (64);
    buildBands();
}

// Takes no lock itself: prepare() already holds tableLock, and a std::mutex must not be locked
// twice by one thread.
void Analyser::buildBands()
{
    const double binHz = sampleRate / (double) fftSize;
    const double r = std::pow (2.0, 1.0 / 12.0);
    const double step = std::pow (2.0, 1.0 / 6.0);

    bands.clear();
    for (double f = 20.0; f <= 20002.0; f *= step)
    {
        Band b;
        b.centre = f;
        // Edges lie a twelfth of an octave either side of the centre. Low bands can be narrower
        // than a bin: at 48 kHz a bin is 5.86 Hz, so the 20 Hz band gets lo 4 and hi 3, and idle()
        // treats it as empty.
        b.lo = std::max (1, (int) std::ceil (f / r / binHz));
        b.hi = std::max (1, (int) std::floor (f * r / binHz));
        bands.push_back (b);
    }
    // Levels already shown keep their values; new entries start at the floor.
    levels.resize (bands.size(), floorDb);

    double sum = 0.0;
    for (int i = 0; i < fftSize; ++i)
    {
        const float w = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) fftSize);
        window[(size_t) i] = w;
        sum += w;
    }
    // A sine's peak bin comes out as its amplitude times sum / 2, so this gain makes a full-scale
    // sine read 0 dB.
    windowGain = (float) (2.0 / sum);
}

void Analyser::prepare (double rate)
{
    const std::lock_guard<std::mutex> guard (tableLock);
    sampleRate = rate;
    buildBands();
    historyPos = 0;
    fifo.reset();
    bandsSent = false;
}

void Analyser::feed (const float* left, const float* right, int n) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (n, start1, size1, start2, size2);

    // The free space may wrap round the end of the buffer, hence two pieces; the second continues
    // in the source at size1.
    auto put = [&] (int dst, int src, int count) {
        float* out = fifoData.get() + dst;
        if (right == nullptr)
        {
            std::copy (left + src, left + src + count, out);
            return;
        }
        for (int i = 0; i < count; ++i)
            out[i] = 0.5f * (left[src + i] + right[src + i]);
    };

    if (size1 > 0)
        put (start1, 0, size1);
    if (size2 > 0)
        put (start2, size1, size2);
    fifo.finishedWrite (size1 + size2);
}

void Analyser::idle()
{
    const std::lock_guard<std::mutex> guard (tableLock);

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    const int ready = fifo.getNumReady();
    fifo.prepareToRead (ready, start1, size1, start2, size2);
    auto take = [&] (int from, int count) {
        for (int i = 0; i < count; ++i)
        {
            history[(size_t) historyPos] = fifoData[from + i];
            historyPos = (historyPos + 1) % fftSize;
        }
    };
    take (start1, size1);
    take (start2, size2);
    fifo.finishedRead (size1 + size2);

    // With nothing new the picture sinks by 3 dB a tick to the floor, rather than freezing.
    if (size1 + size2 == 0)
    {
        for (auto& level : levels)
            level = std::max (level - 3.0f, floorDb);
        return;
    }

    // Oldest sample first: the ring from the write position to its end, then from its start.
    const int tail = fftSize - historyPos;
    // With historyPos at 3000, samples 3000 to 8191 come first, then 0 to 2999.
    juce::FloatVectorOperations::multiply (work.get(), history.data() + historyPos, window.data(), tail);
    juce::FloatVectorOperations::multiply (work.get() + tail, history.data(), window.data() + tail, historyPos);
    std::fill (work.get() + fftSize, work.get() + 2 * fftSize, 0.0f);
    fft.performFrequencyOnlyForwardTransform (work.get());

    const double binHz = sampleRate / (double) fftSize;
    constexpr int usable = fftSize / 2;
    auto power = [&] (int b) {
        const float m = work[b] * windowGain;
        return m * m;
    };

    for (size_t k = 0; k < bands.size(); ++k)
    {
        const auto& band = bands[k];
        float p = 0.0f;
        if (band.hi - band.lo >= 2)
        {
            for (int b = band.lo; b <= band.hi && b < usable; ++b)
                p += power (b);
            // A Hann window spreads a sine's power over neighbouring bins, 1.5 times its peak bin
            // in sum; dividing brings the sine back to its own level.
            p /= 1.5f;
        }
        else if (band.hi >= band.lo)
        {
            for (int b = band.lo; b <= band.hi && b < usable; ++b)
                p = std::max (p, power (b));
        }
        else
        {
            // No bin lies inside the band, so it borrows the one at or just below its centre.
            p = power (std::min (usable - 1, (int) (band.centre / binHz)));
        }

        const float fresh = 10.0f * std::log10 (std::max (p, 1e-14f));
        float& level = levels[k];
        // Rises at once and falls by 30% of the gap: from -20 towards -60 the next level is -32.
        level = fresh > level ? fresh : level * 0.7f + fresh * 0.3f;
    }
}

void Analyser::report (juce::DynamicObject* out)
{
    const std::lock_guard<std::mutex> guard (tableLock);

    juce::Array<juce::var> spec;
    spec.ensureStorageAllocated ((int) levels.size());
    for (float level : levels)
        spec.add (std::round ((double) level * 10.0) / 10.0);
    out->setProperty ("spec", spec);

    // The centres change only in prepare(), so they are sent once and then held back until asked
    // for.
    if (! bandsSent)
    {
        juce::Array<juce::var> centres;
        for (const auto& band : bands)
            centres.add ((int) std::lround (band.centre));
        out->setProperty ("bands", centres);
        bandsSent = true;
    }
}

void Analyser::requestBands()
{
    const std::lock_guard<std::mutex> guard (tableLock);
    bandsSent = false;
}

int Analyser::bandCount() const
{
    const std::lock_guard<std::mutex> guard (tableLock);
    return (int) bands.size();
}

} // namespace quarl
