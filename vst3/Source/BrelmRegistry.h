#pragma once

#include "OvEngine.h"
#include "OvParam.h"

#include <functional>
#include <memory>
#include <vector>

namespace brm
{

/** One row of the module registry. */
struct ModuleSpec
{
    const char* id = "";
    const char* name = "";
    const char* world = "";
    std::vector<ov::ParamSpec> params;
    /** Makes a new, unprepared engine taking exactly params. (A row without one, which only
        tests build, stays in the chain's order and runs as nothing.) */
    std::function<std::unique_ptr<ov::Engine>()> factory;
    bool handlesBypass = true;
};

/** The twelve modules, in their fixed order, with fresh layouts and factories on every call. */
std::vector<ModuleSpec> moduleRegistry();

} // namespace brm
