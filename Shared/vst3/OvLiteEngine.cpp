/*
 * Drives an engine that takes a long parameter array from a shorter array of controls. LiteTable
 * derives a reduced layout and a LiteMap from the same control list, so position k means the same
 * control in both. LiteEngine owns a copy of the map and the full engine: process, tailSeconds,
 * update and idle expand the lite values before forwarding, and the calls that carry no parameters
 * are passed straight on.
 */
#include "OvLiteEngine.h"

#include "dsp/OvNumeric.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace ov
{

LiteMap::LiteMap (const std::vector<ParamSpec>& fullLayout) : fullDefaults (defaultsOf (fullLayout))
{
}

LiteMap& LiteMap::pin (int fullIndex, float value)
{
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (fullIndex >= 0 && (size_t) fullIndex < fullDefaults.size())
        fullDefaults[(size_t) fullIndex] = value;
    return *this;
}

LiteMap& LiteMap::add (int liteIndex, std::function<void (float, float*)> mapper)
{
    // Mappers run in the order added, so where two write the same full parameter the later one
    // wins.
    mappers.push_back ({ liteIndex, std::move (mapper) });
    return *this;
}

void LiteMap::apply (const float* lite, float* full) const
{
    // Starting from the defaults each time leaves nothing over from an earlier call. full needs
    // room for fullDefaults.size() floats, and lite must reach the highest liteIndex.
    std::copy (fullDefaults.begin(), fullDefaults.end(), full);
    for (const auto& m : mappers)
        m.apply (lite[m.liteIndex], full);
}

std::unique_ptr<Engine> LiteMap::wrap (std::unique_ptr<Engine> fullEngine) const
{
    // The engine gets its own copy of the map, so this one may be changed or destroyed afterwards.
    return std::make_unique<LiteEngine> (*this, std::move (fullEngine));
}

std::function<void (float, float*)> setFull (int fullIndex)
{
    return [fullIndex] (float v, float* full) { full[fullIndex] = v; };
}

ParamSpec liteSpec (const std::vector<ParamSpec>& fullLayout, int fullIndex, const juce::String& name)
{
    // An index outside the layout throws std::out_of_range here, whereas pin ignores one.
    auto spec = fullLayout.at ((size_t) fullIndex);
    spec.name = name;
    return spec;
}

std::vector<ParamSpec> LiteTable::layout (const std::vector<ParamSpec>& fullLayout) const
{
    std::vector<ParamSpec> lite;
    lite.reserve (controls.size());
    for (const auto& c : controls)
        lite.push_back (c.name != nullptr ? liteSpec (fullLayout, c.fullIndex, c.name) : fullLayout.at ((size_t) c.fullIndex));
    return lite;
}

LiteMap LiteTable::map (const std::vector<ParamSpec>& fullLayout) const
{
    LiteMap lite (fullLayout);
    // Pins only replace stored defaults, so a control on a pinned parameter still overrides the
    // pin.
    for (const auto& p : pins)
        lite.pin (p.fullIndex, p.value);
    for (size_t k = 0; k < controls.size(); ++k)
        lite.add ((int) k, setFull (controls[k].fullIndex));
    return lite;
}

// The map member is declared first, so the sizes below can be read from it. processLite spans the
// highest liteIndex plus one: indices 0, 1 and 3 give 4 values, no mappers give 0.
LiteEngine::LiteEngine (LiteMap m, std::unique_ptr<Engine> fullEngine)
    : map (std::move (m)),
      processValues (map.fullDefaults.size(), 0.0f),
      processLite ((size_t) std::accumulate (map.mappers.begin(), map.mappers.end(), 0,
                                             [] (int most, const LiteMapper& each) { return std::max (most, each.liteIndex + 1); }),
                   0.0f),
      idleValues (map.fullDefaults.size(), 0.0f),
      full (std::move (fullEngine))
{
}

LiteEngine::~LiteEngine()
{
    full.reset();
}

void LiteEngine::prepare (double sampleRate, int maxBlock, int numChannels)
{
    full->prepare (sampleRate, maxBlock, numChannels);
}

void LiteEngine::process (juce::AudioBuffer<float>& buffer, const float* params, const HostInfo* host)
{
    // The map is a function of the lite values alone: unchanged values map to what is there.
    const size_t count = processLite.size();
    // processMapped forces the mapping on the first block; without it, lite values of all zeros
    // would match the fresh processLite and the engine would get unmapped zeros.
    if (! processMapped || ! sameBits (params, processLite.data(), (int) count))
    {
        std::copy (params, params + count, processLite.begin());
        map.apply (params, processValues.data());
        processMapped = true;
    }
    full->process (buffer, processValues.data(), host);
}

double LiteEngine::tailSeconds (const float* params)
{
    // A local array keeps processValues intact. Overwriting that would go unnoticed by process,
    // which skips the mapping while its lite values are unchanged.
    std::vector<float> values (map.fullDefaults.size());
    map.apply (params, values.data());
    return full->tailSeconds (values.data());
}

int LiteEngine::latency()
{
    return full->latency();
}

int LiteEngine::update (const float* params)
{
    std::vector<float> values (map.fullDefaults.size());
    map.apply (params, values.data());
    return full->update (values.data());
}

void LiteEngine::idle (const float* params)
{
    // idleValues is separate from processValues for the same reason, and is kept as a member so
    // that idle need not allocate it on each call.
    map.apply (params, idleValues.data());
    full->idle (idleValues.data());
}

void LiteEngine::report (juce::DynamicObject* out) { full->report (out); }
void LiteEngine::setSidechain (const float* left, const float* right) { full->setSidechain (left, right); }
void LiteEngine::message (const juce::var& v) { full->message (v); }
juce::String LiteEngine::saveExtra() { return full->saveExtra(); }
void LiteEngine::loadExtra (const juce::String& text) { full->loadExtra (text); }

} // namespace ov
