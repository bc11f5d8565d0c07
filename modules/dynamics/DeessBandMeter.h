#pragma once

#include "dsp/OvFft.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace deess
{

/** The de-esser's view of its input: the audio thread only writes a ring of recent samples; the
    transform and the 64 logarithmic bands from 20 Hz to 20 kHz are worked out by the report.
    The ring is always allocated at its largest size and its samples are relaxed atomics, so the
    report may read it while the audio thread writes. The plan, the window and the band edges sit
    behind a mutex that the audio thread never takes: a start on a host thread cannot race a report. */
class BandMeter
{
public:
    static constexpr int bandCount = 64;
    static constexpr int maxSize = 4096;

    BandMeter();

    /** While no block runs: the size for this rate (4096 above 60 kHz, else 2048), a new plan,
        window and band edges, an empty ring. */
    void start (double sampleRate);

    /** Audio thread: one input sample. */
    void push (double x) noexcept
    {
        ring[(size_t) pos].store ((float) x, std::memory_order_relaxed);
        pos = (pos + 1) & mask;
    }

    /** Audio thread: true when every sample the report would read is 0. */
    bool silent() const noexcept
    {
        for (int i = 0; i <= mask; ++i)
            if (ring[(size_t) i].load (std::memory_order_relaxed) != 0.0f)
                return false;
        return true;
    }

    /** Audio thread, at the end of a chunk: the report reads up to here. */
    void publish() noexcept { publishedPos.store (pos, std::memory_order_release); }

    /** Message thread: the band powers of the newest samples (linear, a sine reads its peak level
        squared); false, with nothing written, before the first start. */
    bool bandsInto (float* out);

    /** The transform size in force (0 before the first start). */
    int size();

private:
    std::unique_ptr<std::atomic<float>[]> ring;
    int pos = 0, mask = maxSize - 1;
    std::atomic<int> publishedPos { 0 };

    std::mutex lock;
    int N = 0;
    std::unique_ptr<ov::Fft> plan;
    std::vector<double> re, im, win, cum, edge;
};

} // namespace deess
