// The audio thread may not touch the heap: no operator new or delete, no malloc, calloc,
// realloc or free, from the first block after every prepare on. The real product's processor and
// the module engines with the largest bursts run on an audio thread of their own while the
// message side changes the chain, moves parameters, reads reports and ticks the engines idle.

#include "AllocationCounter.h"
#include "BrelmEngine.h"
#include "OvShellProcessor.h"
#include "Signals.h"
#include "dynamics/CompEngine.h"
#include "dynamics/CompLayout.h"
#include "dynamics/LimitEngine.h"
#include "dynamics/LimitLayout.h"
#include "space/VerbEngine.h"
#include "space/VerbLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
/** Runs one block after another on a thread of its own, counting the heap calls of every block,
    until stopped. The block function gets the block's number. */
class AudioThread
{
public:
    explicit AudioThread (std::function<void (long)> blockFn) : block (std::move (blockFn))
    {
        thread = std::thread ([this] {
            for (long k = 0; ! stopping.load(); ++k)
            {
                alloccount::markThisThread (true);
                block (k);
                alloccount::markThisThread (false);
                done.store (k + 1);
            }
        });
    }
    ~AudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }
    long blocks() const { return done.load(); }
    /** Waits until n more blocks have run. */
    void waitBlocks (long n) const
    {
        const long target = done.load() + n;
        while (done.load() < target)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

private:
    std::function<void (long)> block;
    std::atomic<bool> stopping { false };
    std::atomic<long> done { 0 };
    std::thread thread;
};

juce::var orderMessage (const juce::StringArray& chain)
{
    juce::Array<juce::var> ids;
    for (const auto& id : chain)
        ids.add (id);
    auto msg = std::make_unique<juce::DynamicObject>();
    msg->setProperty ("cmd", "order");
    msg->setProperty ("order", ids);
    return juce::var (msg.release());
}

void expectNoHeapCalls (const char* what)
{
    const auto c = alloccount::counts();
    EXPECT_EQ (c.news, 0) << what;
    EXPECT_EQ (c.deletes, 0) << what;
    EXPECT_EQ (c.allocs, 0) << what << " (malloc, calloc, realloc or an aligned allocation)";
    EXPECT_EQ (c.frees, 0) << what;
}
} // namespace

TEST (AudioThread, TheCounterSeesTheCAllocatorAndOperatorNew)
{
    // The counter itself: a growing AudioBuffer (JUCE's HeapBlock, malloc and free) and a vector
    // (operator new and delete) on a marked thread are seen; the same on an unmarked one are not.
    alloccount::reset();
    std::thread ([] {
        alloccount::markThisThread (true);
        juce::AudioBuffer<float> b (2, 64);
        b.setSize (2, 4096);
        std::vector<int> v (100);
        alloccount::markThisThread (false);
        juce::AudioBuffer<float> unseen (2, 8192);
    }).join();
    const auto c = alloccount::counts();
    EXPECT_GE (c.allocs, 2);
    EXPECT_GE (c.frees, 1);
    EXPECT_GE (c.news, 1);
    alloccount::reset();
}

TEST (AudioThread, NoHeapCallsWhileTheChainChangesAndReportsAreRead)
{
    ov::ShellProcessor proc;
    auto& rack = dynamic_cast<brm::Engine&> (proc.getEngine());
    auto& params = proc.getParameters();

    const juce::StringArray chains[] = {
        { "eq", "comp", "sat", "verb", "limit" },
        { "limit", "gate", "denoise", "eq" },
        {},
        { "tape", "afilter", "fxboard", "delay", "deess" },
        { "verb", "sat" },
        { "gate", "denoise", "comp", "deess", "eq", "sat", "tape", "afilter", "fxboard", "delay", "verb", "limit" },
    };

    // Prepared for 256-sample blocks at 48 kHz, then again for 512 and for 64 at 44.1 kHz. The
    // host sends a block four and sixteen times the announced size now and then.
    for (const auto& [rate, announced] : { std::pair { 48000.0, 256 }, std::pair { 44100.0, 512 }, std::pair { 44100.0, 64 } })
    {
        proc.setPlayConfigDetails (2, 2, rate, announced);
        proc.prepareToPlay (rate, announced);
        alloccount::reset();

        juce::AudioBuffer<float> buffer (2, 16 * announced);
        juce::MidiBuffer midi;
        const auto noise = testsig::noise (16 * announced, 0.5f, 11);
        AudioThread audio ([&] (long k) {
            const int n = k % 13 == 5 ? 16 * announced : (k % 7 == 3 ? 4 * announced : announced);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            view.copyFrom (0, 0, noise.data(), n);
            view.copyFrom (1, 0, noise.data(), n);
            proc.processBlock (view, midi);
        });

        for (int round = 0; round < 36; ++round)
        {
            rack.message (orderMessage (chains[round % 6]));
            if (auto* p = params.getParameter ("out"))
                p->setValueNotifyingHost ((float) (round % 10) / 10.0f);
            if (auto* p = params.getParameter ("blend"))
                p->setValueNotifyingHost ((float) (round % 3) / 2.0f);
            if (auto* p = params.getParameter ("limit_ceiling"))
                p->setValueNotifyingHost ((float) (round % 4) / 3.0f);
            for (int k = 0; k < 4; ++k)
            {
                juce::DynamicObject report;
                rack.report (&report);
                proc.timerCallback();
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }
        audio.waitBlocks (50); // the last chain runs a while
        audio.stop();
        EXPECT_GT (audio.blocks(), 100);
        expectNoHeapCalls ((juce::String ("prepared for ") + juce::String (announced) + " at " + juce::String (rate) + " Hz").toRawUTF8());
    }
}

namespace
{
/** One module engine with its full parameters, and one parameter stepped through values while
    the engine plays. */
struct Burst
{
    const char* what;
    std::function<std::unique_ptr<ov::Engine>()> make;
    std::vector<ov::ParamSpec> layout;
    int index;
    std::vector<float> values;
};
} // namespace

TEST (AudioThread, NoHeapCallsWhenModelsStylesFlavoursAndLookAheadChangeWhilePlaying)
{
    const Burst bursts[] = {
        { "compressor model", [] { return std::make_unique<comp::Engine>(); }, comp::fullLayout(), comp::modelIndex, { 0, 1, 2, 3, 4, 2, 0 } },
        { "compressor look-ahead", [] { return std::make_unique<comp::Engine>(); }, comp::fullLayout(), comp::lookIndex, { 0, 5, 20, 0.5f, 12, 0 } },
        { "limiter style", [] { return std::make_unique<limit::Engine>(); }, limit::fullLayout(), limit::styleIndex, { 0, 1, 2, 3, 4, 1, 0 } },
        { "limiter look-ahead", [] { return std::make_unique<limit::Engine>(); }, limit::fullLayout(), limit::lookIndex, { 1.5f, 10, 0.1f, 5, 1.5f } },
        { "reverb flavour", [] { return std::make_unique<verb::Engine>(); }, verb::fullLayout(), verb::flavourIndex, { 1, 0, 2, 3, 4, 1 } },
    };
    for (const auto& burst : bursts)
    {
        auto engine = burst.make();
        std::vector<float> defaults;
        for (const auto& spec : burst.layout)
            defaults.push_back (spec.def);

        for (const auto& [rate, announced] : { std::pair { 48000.0, 256 }, std::pair { 96000.0, 64 } })
        {
            engine->prepare (rate, announced, 2);
            engine->update (defaults.data());
            alloccount::reset();

            // The audio side moves to the next value every 12 blocks; the message side ticks the
            // engine idle with the values the audio side has, and reads its report, as the shell's
            // timer and the page do.
            std::atomic<int> step { 0 };
            std::vector<float> audioParams = defaults;
            juce::AudioBuffer<float> buffer (2, announced);
            const auto noise = testsig::noise (announced, 0.7f, 5);
            ov::HostInfo host;
            AudioThread audio ([&] (long k) {
                const int s = (int) std::min<long> (k / 12, (long) burst.values.size() - 1);
                audioParams[(size_t) burst.index] = burst.values[(size_t) s];
                step.store (s);
                buffer.copyFrom (0, 0, noise.data(), announced);
                buffer.copyFrom (1, 0, noise.data(), announced);
                engine->process (buffer, audioParams.data(), &host);
            });
            std::vector<float> idleParams = defaults;
            while (audio.blocks() < 12 * (long) burst.values.size() + 24)
            {
                idleParams[(size_t) burst.index] = burst.values[(size_t) step.load()];
                engine->idle (idleParams.data());
                juce::DynamicObject report;
                engine->report (&report);
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
            audio.stop();
            expectNoHeapCalls ((juce::String (burst.what) + " at " + juce::String (rate) + " Hz, blocks of "
                                + juce::String (announced)).toRawUTF8());
        }
    }
}
