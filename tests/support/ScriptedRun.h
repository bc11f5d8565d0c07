#pragma once

// A run of an engine under a script of control moves, for golden snapshots of its output.

#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>
#include <vector>

namespace testsig
{

/** Parameter `index` takes `value` before block `block` runs. */
struct Move
{
    int block, index;
    float value;
};

/** Feeds left/right through the engine in blocks of `block`, applying the moves as their blocks
    come, and keeps every 96th sample of both channels (left, right interleaved). afterBlock (k,
    picked) runs after block k for anything else the snapshot keeps. */
template <typename Engine, typename AfterBlock>
std::vector<float> scriptedRun (Engine& engine, std::vector<float>& params, std::initializer_list<Move> moves,
                                const std::vector<float>& left, const std::vector<float>& right, int block,
                                AfterBlock&& afterBlock)
{
    const int blocks = (int) left.size() / block;
    std::vector<float> picked;
    for (int k = 0; k < blocks; ++k)
    {
        for (const auto& m : moves)
            if (m.block == k)
                params[(size_t) m.index] = m.value;
        juce::AudioBuffer<float> b (2, block);
        b.copyFrom (0, 0, left.data() + k * block, block);
        b.copyFrom (1, 0, right.data() + k * block, block);
        engine.process (b, params.data(), nullptr);
        for (int i = 0; i < block; ++i)
            if ((k * block + i) % 96 == 0)
            {
                picked.push_back (b.getSample (0, i));
                picked.push_back (b.getSample (1, i));
            }
        afterBlock (k, picked);
    }
    return picked;
}

template <typename Engine>
std::vector<float> scriptedRun (Engine& engine, std::vector<float>& params, std::initializer_list<Move> moves,
                                const std::vector<float>& left, const std::vector<float>& right, int block)
{
    return scriptedRun (engine, params, moves, left, right, block, [] (int, std::vector<float>&) {});
}

} // namespace testsig
