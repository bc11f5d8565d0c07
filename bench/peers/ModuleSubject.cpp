/*
 * Builds one engine from the module registry and runs stereo blocks through it with a fixed set of
 * parameter values. process uses the engine pointer unchecked, so prepare must have returned true
 * first; after a failure the pointer is null and the reason is kept for the caller. Each prepare
 * makes a new engine, so no state passes between runs.
 */
#include "ModuleSubject.h"

#include "BrelmRegistry.h"

namespace peers
{

ModuleSubject::ModuleSubject (std::string moduleId, std::map<std::string, float> settings)
    : id (std::move (moduleId)), values (std::move (settings))
{
}

bool ModuleSubject::prepare (double sampleRate, int block)
{
    engine.reset();
    problem.clear();
    for (auto& row : brm::moduleRegistry())
    {
        if (id != row.id)
            continue;
        if (! row.factory)
        {
            problem = "not built";
            return false;
        }
        params.clear();
        for (const auto& spec : row.params)
        {
            const auto it = values.find (spec.id.toStdString());
            params.push_back (spec.sanitise (it != values.end() ? it->second : spec.def));
        }
        // The loop above ignores ids the row lacks, so a misspelt setting would silently run at
        // the default without this check.
        for (const auto& [key, value] : values)
        {
            bool known = false;
            for (const auto& spec : row.params)
                known = known || spec.id.toStdString() == key;
            if (! known)
            {
                problem = "no parameter \"" + key + "\"";
                return false;
            }
        }
        engine = row.factory();
        engine->prepare (sampleRate, block, 2);
        engine->update (params.data());
        return true;
    }
    problem = "no such module";
    return false;
}

void ModuleSubject::process (juce::AudioBuffer<float>& stereo)
{
    engine->process (stereo, params.data(), &host);
}

} // namespace peers
