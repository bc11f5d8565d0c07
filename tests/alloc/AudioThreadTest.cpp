// The real product's processor on an audio thread of its own while the message side changes the
// chain, moves parameters and reads reports, as a page would.

#include "BrelmEngine.h"
#include "OvShellProcessor.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
// Each thread has its own flag, so allocations by the message side never reach the counter, even
// when they happen during a block.
thread_local bool countingThisThread = false;
std::atomic<long> audioThreadAllocations { 0 };
} // namespace

#if BRELM_COUNT_ALLOCATIONS
void* operator new (std::size_t size)
{
    if (countingThisThread)
        audioThreadAllocations.fetch_add (1, std::memory_order_relaxed);
    // malloc may return null for a size of zero, while operator new must return a valid pointer,
    // so zero asks for one byte.
    if (void* p = std::malloc (size > 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return operator new (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return operator new (size, std::nothrow); }
// Every replaced delete has to end in free, because the memory came from malloc above.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#endif

// One thread processes blocks without pause while this one reorders the chain, moves two
// parameters and reads reports. The count comes from the operators above, so without
// BRELM_COUNT_ALLOCATIONS it simply stays at zero.
TEST (AudioThread, NoAllocationWhileTheChainChangesAndReportsAreRead)
{
    ov::ShellProcessor proc;
    proc.setPlayConfigDetails (2, 2, 48000.0, 256);
    proc.prepareToPlay (48000.0, 256);
    auto& rack = dynamic_cast<brm::Engine&> (proc.getEngine());

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto noise = testsig::noise (256, 0.5f, 11);
        while (! stop.load())
        {
            buffer.copyFrom (0, 0, noise.data(), 256);
            buffer.copyFrom (1, 0, noise.data(), 256);
            // Only processBlock is counted; the buffer and the noise are set up before the loop,
            // outside the flag.
            countingThisThread = true;
            proc.processBlock (buffer, midi);
            countingThisThread = false;
            blocks.fetch_add (1);
        }
    });

    // The 60 rounds go through these five chains 12 times each. The empty one makes the rack drop
    // all its modules and then fill up again.
    const juce::StringArray chains[] = {
        { "eq", "comp", "sat", "verb", "limit" },
        { "limit", "gate", "denoise", "eq" },
        {},
        { "tape", "afilter", "fxboard", "delay", "deess" },
        { "verb", "sat" },
    };
    auto& params = proc.getParameters();
    for (int round = 0; round < 60; ++round)
    {
        juce::Array<juce::var> ids;
        for (const auto& id : chains[round % 5])
            ids.add (id);
        auto msg = std::make_unique<juce::DynamicObject>();
        msg->setProperty ("cmd", "order");
        msg->setProperty ("order", ids);
        // The var takes over the reference-counted object, so release() does not leak it.
        rack.message (juce::var (msg.release()));

        if (auto* p = params.getParameter ("out"))
            p->setValueNotifyingHost ((float) (round % 10) / 10.0f);
        if (auto* p = params.getParameter ("blend"))
            p->setValueNotifyingHost ((float) (round % 3) / 2.0f);

        // Five reports about a millisecond apart leave the audio thread time to run between two
        // chain changes.
        for (int k = 0; k < 5; ++k)
        {
            juce::DynamicObject report;
            rack.report (&report);
            proc.timerCallback();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
    // Let the last chain run a while.
    const long target = blocks.load() + 50;
    while (blocks.load() < target)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    stop = true;
    // The thread uses proc and the counters by reference, so it must end before they are read for
    // the checks and before proc is destroyed.
    audio.join();

    // Shows that the audio thread really ran; otherwise a count of zero would prove nothing.
    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (audioThreadAllocations.load(), 0);
}
